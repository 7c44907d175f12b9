// AppDelegate: the window's actions and accessors, each forwarded to the controller that owns it. Main thread
// unless the controller's header says otherwise.
#include "AppDelegate_p.h"

#include "AddFilesController.h"
#include "ExportController.h"
#include "FileListController.h"
#include "HelpController.h"
#include "OptionsController.h"
#include "PasswordSheetController.h"
#include "PreferencesController.h"
#include "PresetsController.h"
#include "SourceListModel.h"
#include "TextFontControls.h"

// The forms belong to the private part, which holds them behind a smart pointer (hence get()); the
// caller receives a borrowed pointer that lives only as long as this window and must not be
// deleted.
Ui::MainWindow* AppDelegate::ui() const { return d->ui.get(); }

// --- the list and adding files ------------------------------------------------------------------------------

const QList<SourceFileEntry>& AppDelegate::imageArray() const { return d->list->entries(); }
// The model is the file list controller's own, the one the table shows, so rows added or moved
// through the controller appear in it without any extra step here.
SourceListModel* AppDelegate::listModel() const { return d->list->listModel(); }
// No copy of the sort state is kept in this class; the flag is read from the file list controller
// on every call.
bool AppDelegate::sortedBywidthFlag() const { return d->list->sortedBywidthFlag(); }
// Every list command below goes straight to the file list controller, which keeps the entries and
// the selection; this layer adds no check of its own before the call.
void AppDelegate::Remove() { d->list->Remove(); }
void AppDelegate::RemoveAll() { d->list->RemoveAll(); }
void AppDelegate::SelectAll() { d->list->SelectAll(); }
// The segment number passes through unchanged, so the range rule is the controller's; MoveTop to
// MoveBottom below reach the same controller without a segment number.
void AppDelegate::Move(int segment) { d->list->Move(segment); }
void AppDelegate::Rotate(int segment) { d->list->Rotate(segment); }
void AppDelegate::MoveTop() { d->list->MoveTop(); }
void AppDelegate::MoveUp() { d->list->MoveUp(); }
void AppDelegate::MoveDown() { d->list->MoveDown(); }
void AppDelegate::MoveBottom() { d->list->MoveBottom(); }
void AppDelegate::RotateLeft() { d->list->RotateLeft(); }
void AppDelegate::RotateRight() { d->list->RotateRight(); }
// The controller finds the selected entry itself; nothing about the click, such as its row, is
// passed along.
void AppDelegate::ImageListViewDoubleClick() { d->list->ImageListViewDoubleClick(); }
// Unlike imageArray, which hands out a reference into the controller's list, these two return the
// controller's result by value.
QList<SourceFileEntry> AppDelegate::GetSelectedItems() const { return d->list->GetSelectedItems(); }
QList<SourceFileEntry> AppDelegate::GetAllItems() const { return d->list->GetAllItems(); }
// The index goes through as qint64 unchanged; the empty-URL answer for a missing entry comes from
// the controller.
QUrl AppDelegate::GetPathAtIndexImageList(qint64 index) const { return d->list->GetPathAtIndexImageList(index); }
QList<int> AppDelegate::selectedListRows() const { return d->list->selectedListRows(); }
// Grouped with adding files in the header, but the selection belongs to the file list controller,
// so the call is forwarded there.
void AppDelegate::SelectRowStartingAtRow(qint64 row, qint64 count) { d->list->SelectRowStartingAtRow(row, count); }
// Key and direction go through as given; mapping the column identifier to a sort is done by the
// controller.
void AppDelegate::sortDescriptorsDidChange(const QString& key, bool ascending) {
    d->list->sortDescriptorsDidChange(key, ascending);
}
void AppDelegate::initSortDescriptor() { d->list->initSortDescriptor(); }
// The boolean comes back unchanged from the list controller.
bool AppDelegate::resetPDFFileDataForURL(const QUrl& url) { return d->list->resetPDFFileDataForURL(url); }
// No thread hop happens here: the call runs on the calling thread, so the main-thread promise in
// the name must be kept by the caller or the controller.
void AppDelegate::reloadTableListOnMainThread(const QList<int>& rows) { d->list->reloadTableListOnMainThread(rows); }

// Adding files goes to the add-files controller, which owns the batch threads; these forwards run
// on whichever thread calls them, the worker entries on a batch thread and the commands on the
// main thread.
void AppDelegate::applicationOpenFiles(const QStringList& paths) { d->adding->applicationOpenFiles(paths); }
void AppDelegate::AddFilesOrFolder() { d->adding->AddFilesOrFolder(); }
void AppDelegate::StartAddFilesBatch(const QVariantMap& record) { d->adding->StartAddFilesBatch(record); }
bool AppDelegate::isAddingFiles() const { return d->adding->isAddingFiles(); }
void AppDelegate::AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record) {
    d->adding->AddUrlsIntoImageListViewViaOpenFiles(record);
}
void AppDelegate::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive) {
    d->adding->AddUrlsIntoImageListView(urls, recursive);
}
// The third argument selects the controller's overload that inserts from a given position.
void AppDelegate::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex) {
    d->adding->AddUrlsIntoImageListView(urls, recursive, fromIndex);
}
// The index pointer is handed on as is, so the caller sees every advance the controller makes to
// *index.
void AppDelegate::AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index) {
    d->adding->AddUrlsObjIntoArray(urls, recursive, index);
}
void AppDelegate::InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index) {
    d->adding->InsertObjectIntoArray(url, isDir, index);
}
void AppDelegate::StartAddSpinning() { d->adding->StartAddSpinning(); }
void AppDelegate::StopAddSpinning() { d->adding->StopAddSpinning(); }
// The spinner and the accessory view are owned by the add-files controller; the pointers are
// borrowed.
ProgressHUDView* AppDelegate::addSpinView() const { return d->adding->addSpinView(); }
QWidget* AppDelegate::mMaintainDirAccessoryView() const { return d->adding->mMaintainDirAccessoryView(); }

// The question goes to the add-files controller rather than to the sheet; the sheet's own actions
// below reach it through that controller's passwordSheet(), so the sheet lives inside it.
PasswordSheetAnswer AppDelegate::AskForPassword(const QString& fileName, const QString& fieldText) {
    return d->adding->AskForPassword(fileName, fieldText);
}
void AppDelegate::beginPasswordSheet() { d->adding->passwordSheet()->beginPasswordSheet(); }
void AppDelegate::EndPasswordSheet() { d->adding->passwordSheet()->EndPasswordSheet(); }
void AppDelegate::PasswordButtonAction(QObject* sender) { d->adding->passwordSheet()->PasswordButtonAction(sender); }
void AppDelegate::passwordSheetDidEnd() { d->adding->passwordSheet()->passwordSheetDidEnd(); }
QDialog* AppDelegate::passwordDialogOutlet() const { return d->adding->passwordSheet()->passwordDialogOutlet(); }

// --- export and progress ------------------------------------------------------------------------------------

void AppDelegate::Export(QObject* sender) { d->exporter->Export(sender); }
// Both export commands pass the sender on untouched; the choice of selected or all entries is made
// by the export controller.
void AppDelegate::ExportAll(QObject* sender) { d->exporter->ExportAll(sender); }
// The overload without a sender is the destination step, also owned by the export controller.
void AppDelegate::Export() { d->exporter->Export(); }
// The record is filled by the export controller, so the run state its pointers refer to is that
// controller's.
bool AppDelegate::GetConversionSettings(AllToPDFConversionOptions* options) {
    return d->exporter->GetConversionSettings(options);
}
void AppDelegate::ExportToPDF() { d->exporter->ExportToPDF(); }
void AppDelegate::BeginProgressSheet() { d->exporter->BeginProgressSheet(); }
// The status number is passed through; its meaning and the enabling it drives belong to the export
// controller.
void AppDelegate::ChangeProgressStatus(int status) { d->exporter->ChangeProgressStatus(status); }
void AppDelegate::EndProgressSheet() { d->exporter->EndProgressSheet(); }
void AppDelegate::cancelConversion() { d->exporter->cancelConversion(); }
// These alerts may be called from the export thread; any hand-over to the main thread happens
// inside the controller, not here.
void AppDelegate::AlertOnSuccessConversion(bool singleFile) { d->exporter->AlertOnSuccessConversion(singleFile); }
void AppDelegate::AlertOnFailedConversion(const ConversionFailures& failures) {
    d->exporter->AlertOnFailedConversion(failures);
}
void AppDelegate::AlertOnCancelledConversion(qint64 written, qint64 total, bool singleFile) {
    d->exporter->AlertOnCancelledConversion(written, total, singleFile);
}
QDialog* AppDelegate::exportProgressSheet() const { return d->exporter->exportProgressSheet(); }
// The cancelled flag is stored in the export controller; this getter and the setter below read and
// write it there.
bool AppDelegate::isConversionCancelled() const { return d->exporter->isConversionCancelled(); }
void AppDelegate::setIsConversionCancelled(bool value) { d->exporter->setIsConversionCancelled(value); }
bool AppDelegate::isExportRunning() const { return d->exporter->isExportRunning(); }
// The run's sources, destination and counters are read from the export controller at the moment of
// the call.
QList<QVariantMap> AppDelegate::sourceURLs() const { return d->exporter->sourceURLs(); }
QUrl AppDelegate::destinationURL() const { return d->exporter->destinationURL(); }
qint64 AppDelegate::numOfFilesForConversion() const { return d->exporter->numOfFilesForConversion(); }
qint64 AppDelegate::fileProcessingIndex() const { return d->exporter->fileProcessingIndex(); }
QObject* AppDelegate::progressReceiver() const { return d->exporter->progressReceiver(); }
// The callable, taken by value, is moved on so it is not copied a second time.
void AppDelegate::setConvertAllToPDFFunction(ConvertAllToPDFFunction function) {
    d->exporter->setConvertAllToPDFFunction(std::move(function));
}
void AppDelegate::setUserNotificationFunction(UserNotificationFunction function) {
    d->exporter->setUserNotificationFunction(std::move(function));
}

// --- help and rating ----------------------------------------------------------------------------------------

void AppDelegate::RateApplicationAction() { d->help->RateApplicationAction(); }
void AppDelegate::ContactSupportAction() { d->help->ContactSupportAction(); }
void AppDelegate::UserManualHelpAction() { d->help->UserManualHelpAction(); }
// The rating object belongs to the help controller; the pointer is borrowed.
MacAppStoreRating* AppDelegate::rateApplicationObject() const { return d->help->rateApplicationObject(); }
// The given folders go to the help controller as they are.
void AppDelegate::setUserManualFolders(const QStringList& folders) { d->help->setUserManualFolders(folders); }
// Static: it calls the help controller's static function and never touches d, so it works without
// a window, for instance to build a list to hand to setUserManualFolders.
QStringList AppDelegate::DefaultUserManualFolders() { return HelpController::DefaultUserManualFolders(); }

// --- options ------------------------------------------------------------------------------------------------

bool AppDelegate::ISExportOptionValid() { return d->options->ISExportOptionValid(); }
// The option actions go to the options controller; the field or sender object is passed so it can
// tell which control changed.
void AppDelegate::controlTextDidChange(QObject* field) { d->options->controlTextDidChange(field); }
void AppDelegate::StepperControlDidChange(QObject* sender) { d->options->StepperControlDidChange(sender); }
void AppDelegate::ChangeSizeInTypePopup() { d->options->ChangeSizeInTypePopup(); }
// The factor is computed by the options controller from its current unit.
double AppDelegate::GetSizeTypeFactor() const { return d->options->GetSizeTypeFactor(); }
int AppDelegate::currentSizeFormatType() const { return d->options->currentSizeFormatType(); }
void AppDelegate::ImageQualitySliderAction() { d->options->ImageQualitySliderAction(); }
double AppDelegate::imageCompressionQuality() const { return d->options->imageCompressionQuality(); }
// The quality value goes through exactly as given, without rounding to the slider's steps.
void AppDelegate::setImageCompressionQuality(double quality) { d->options->setImageCompressionQuality(quality); }
void AppDelegate::changeImageSizeType() { d->options->changeImageSizeType(); }
void AppDelegate::EnableDisableImageCompressionType(bool enable) {
    d->options->EnableDisableImageCompressionType(enable);
}
void AppDelegate::ChangeOpenPasswordState() { d->options->ChangeOpenPasswordState(); }
void AppDelegate::ChangeRestrictPasswordState() { d->options->ChangeRestrictPasswordState(); }
void AppDelegate::ChangeDownSampleCheckBox() { d->options->ChangeDownSampleCheckBox(); }
int AppDelegate::selectedColorModel() const { return d->options->selectedColorModel(); }

// The font controls are reached through the options controller's fonts(), so they belong to it.
void AppDelegate::initFontPopUpControl() { d->options->fonts()->initFontPopUpControl(); }
void AppDelegate::ChangeSelectedFont() { d->options->fonts()->ChangeSelectedFont(); }
QFont AppDelegate::GetTextFontFromControl() { return d->options->fonts()->GetTextFontFromControl(); }
void AppDelegate::GetTextAttributesFromControl() { d->options->fonts()->GetTextAttributesFromControl(); }
void AppDelegate::ShowFontPanel() { d->options->fonts()->ShowFontPanel(); }
void AppDelegate::changeFont(const QFont& font) { d->options->fonts()->changeFont(font); }
void AppDelegate::setFontToControls(const QFont& font) { d->options->fonts()->setFontToControls(font); }
void AppDelegate::setFontSizeToControl(const QFont& font) { d->options->fonts()->setFontSizeToControl(font); }
void AppDelegate::setTextColorToControl(const QColor& color) { d->options->fonts()->setTextColorToControl(color); }
QColor AppDelegate::textColorWellColor() const { return d->options->fonts()->textColorWellColor(); }
std::optional<QFont> AppDelegate::textFont() const { return d->options->fonts()->textFont(); }
TextAttributes AppDelegate::textStringAttributes() const { return d->options->fonts()->textStringAttributes(); }
// Static like DefaultUserManualFolders: it calls the font controls' static function directly,
// without d.
QFont AppDelegate::UserFixedPitchFont(int pointSize) { return TextFontControls::UserFixedPitchFont(pointSize); }

// --- presets and preference files ---------------------------------------------------------------------------

void AppDelegate::ChangePageSizePresetPopup() { d->presets->ChangePageSizePresetPopup(); }
void AppDelegate::ChangeAndSetPrefOptions(const QString& presetName) {
    d->presets->ChangeAndSetPrefOptions(presetName);
}
void AppDelegate::AddPresetAction() { d->presets->AddPresetAction(); }
void AppDelegate::SavePresetAction() { d->presets->SavePresetAction(); }
void AppDelegate::RemovePresetAction() { d->presets->RemovePresetAction(); }
void AppDelegate::CancelPresetButtonAction() { d->presets->CancelPresetButtonAction(); }
QDialog* AppDelegate::AddPresetDialogOutlet() const { return d->presets->AddPresetDialogOutlet(); }
// Const here, yet it fills the caller's map through the presets controller from the page-setup
// controls.
void AppDelegate::GetPreferenceValue(QVariantMap* entry) const { d->presets->GetPreferenceValue(entry); }
// The general file is written by the preferences controller, not by the presets controller.
void AppDelegate::WriteGeneralPrefOptions() { d->preferences->WriteGeneralPrefOptions(); }
