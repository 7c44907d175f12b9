// AppDelegate: the export commands, the check of the options before an export, the destination panels, the
// conversion settings and the export thread.
//
// One export runs at a time (m_runActive). The commands, the panels and the settings run on the main thread;
// the export thread runs only the engine and the end of the run, handing every change of the window to the
// main thread and waiting for it.
#include "AppDelegate.h"

#include "AlertControl.h"
#include "CustomAlert.h"
#include "ExportProgressReceiver.h"
#include "ExportSavePanel.h"
#include "MainThread.h"
#include "NumberFields.h"
#include "NumberText.h"
#include "SourceListModel.h"
#include "Stepper.h"
#include "TextFormatting.h"
#include "ui_MainWindow.h"
#include "ui_ProgressSheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableView>
#include <QThread>

namespace {

float FieldValue(const QLineEdit* field) { return NumberText::floatValue(field->text()); }

QString ValueNotProperTitle(const char* what, const QLineEdit* field) {
    return FormatText(QStringLiteral("The provided %1 value \"%2\" is not proper."),
                      {QLatin1String(what), field->text()});
}

// The label of a control as the window shows it (without its keyboard mnemonic), so that an alert names the
// option the user can find.
QString ShownLabel(const QAbstractButton* button) {
    QString text = button->text();
    // Keeps a literal ampersand while dropping the mnemonic marker. For example, "&Require &&
    // Lock" becomes "Require \x01 Lock" and then "Require & Lock".
    text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

}  // namespace

// --- the commands ---------------------------------------------------------------------------------------

void AppDelegate::Export(QObject* /*sender*/) {
    // The sources are stored and the run is marked active before the panel opens. A second Export
    // or Export All is then ignored while the panel is up.
    if (m_runActive) return;
    if (!ISExportOptionValid()) return;
    const QList<SourceFileEntry> selected = GetSelectedItems();
    if (selected.isEmpty()) return;
    m_sourceURLs = SourceEntryMaps(selected);
    m_runActive = true;
    Export();
}

void AppDelegate::ExportAll(QObject* /*sender*/) {
    if (m_runActive) return;
    if (!ISExportOptionValid()) return;
    const QList<SourceFileEntry> all = GetAllItems();
    if (all.isEmpty()) return;
    m_sourceURLs = SourceEntryMaps(all);
    m_runActive = true;
    Export();
}

// Output is a single PDF when merging is ticked or there is exactly one source. The proposed file
// name comes from the first source.
void AppDelegate::Export() {
    setIsConversionCancelled(false);
    if (m_sourceURLs.isEmpty()) {
        m_runActive = false;
        return;
    }
    const bool singlePDF = m_ui->mergeFilesToSinglePDF->isChecked() || m_sourceURLs.size() == 1;
    showExportPanel(singlePDF,
                    ProposedPDFName(m_sourceURLs.first().value(SourceEntryKey::FilePath).toUrl()));
}

// A save panel is used for one PDF and a folder panel for several. Cancelling clears the sources
// and the active flag, so the next command can run. A chosen file gets the PDF extension and
// passes the replace check; a folder goes straight to the export.
void AppDelegate::showExportPanel(bool singlePDF, const QString& proposedName) {
    QFileDialog* panel = singlePDF ? MakeExportSavePanel(this, proposedName) : MakeExportFolderPanel(this);
    connect(panel, &QFileDialog::finished, this, [this, panel, singlePDF](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            m_sourceURLs.clear();
            m_runActive = false;
            return;
        }
        if (singlePDF) {
            confirmReplaceOrAskAgain(WithPDFExtension(chosen.first()));
            return;
        }
        m_destinationURL = QUrl::fromLocalFile(chosen.first());
        ExportToPDF();
    });
    panel->open();
}

void AppDelegate::confirmReplaceOrAskAgain(const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) {
        //% "“%1” already exists. Do you want to replace it?"
        const QString title = FormatText(qtTrId("ReplaceFileTitle"), {target.fileName()});
        //% "A file with the same name already exists in the folder. Replacing it will overwrite its current contents."
        const QString message = qtTrId("ReplaceFileMsg");
        //% "Cancel"
        const QString cancel = qtTrId("CancelButtonString");
        //% "Replace"
        const QString replace = qtTrId("ReplaceButtonString");
        // Cancel is the default answer, so Return or Escape never replace a file by accident.
        if (RunAlertSheet(title, message, cancel, replace, QString(), this) != 0) {
            // Any answer other than 0 reopens the save panel with the same name. The user can then
            // pick another file, and the replace check runs again.
            showExportPanel(true, target.fileName());
            return;
        }
    }
    // Reached for a new file, or when an existing file is to be replaced.
    m_destinationURL = QUrl::fromLocalFile(path);
    ExportToPDF();
}

// --- the option check -----------------------------------------------------------------------------------

bool AppDelegate::ISExportOptionValid() {
    // The six numbers are read once and shared by every rule. Each rule yields the alert text, an
    // optional field and stepper to clear, the tab to show and the control to focus.
    Ui::MainWindow& ui = *m_ui;
    const float w = FieldValue(ui.widthEditFieldOutlet);
    const float h = FieldValue(ui.heightEditFieldOutlet);
    const float l = FieldValue(ui.leftEditFieldOutlet);
    const float t = FieldValue(ui.topEditFieldOutlet);
    const float r = FieldValue(ui.rightEditFieldOutlet);
    const float b = FieldValue(ui.bottomEditFieldOutlet);
    const QString properValue = QStringLiteral("Please enter proper value");
    const QString securityTitle = QStringLiteral("Invalid Security Option");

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
        [&] { return Rule{w <= 0, ValueNotProperTitle("width", ui.widthEditFieldOutlet), properValue,
                          ui.widthEditFieldOutlet, ui.widthStepperOutlet, 0, ui.widthEditFieldOutlet}; },
        [&] { return Rule{h <= 0, ValueNotProperTitle("height", ui.heightEditFieldOutlet), properValue,
                          ui.heightEditFieldOutlet, ui.heightStepperOutlet, -1, ui.heightEditFieldOutlet}; },
        [&] { return Rule{l < 0 || l > w, ValueNotProperTitle("left margin", ui.leftEditFieldOutlet), properValue,
                          ui.leftEditFieldOutlet, ui.leftStepperOutlet, 0, ui.leftEditFieldOutlet}; },
        [&] { return Rule{t < 0 || t > h, ValueNotProperTitle("top margin", ui.topEditFieldOutlet), properValue,
                          ui.topEditFieldOutlet, ui.topStepperOutlet, -1, ui.topEditFieldOutlet}; },
        [&] { return Rule{r < 0 || r > w, ValueNotProperTitle("right margin", ui.rightEditFieldOutlet),
                          properValue, ui.rightEditFieldOutlet, ui.rightStepperOutlet, 0, ui.rightEditFieldOutlet}; },
        [&] { return Rule{b < 0 || b > h, ValueNotProperTitle("bottom margin", ui.bottomEditFieldOutlet),
                          properValue, ui.bottomEditFieldOutlet, ui.bottomStepperOutlet, -1,
                          ui.bottomEditFieldOutlet}; },
        [&] {
            // Each margin can pass alone while the pair fails. For example, width 100, left 60 and
            // right 50 pass the earlier rules but total 110 > 100. The sum is taken in double.
            return Rule{double(l) + double(r) > double(w),
                        FormatText(QStringLiteral("The provided total of left(\"%1\") and right(\"%2\") margin values "
                                                  "are exceeding provided page width."),
                                   {ui.leftEditFieldOutlet->text(), ui.rightEditFieldOutlet->text()}),
                        properValue, nullptr, nullptr, 0, ui.leftEditFieldOutlet};
        },
        [&] {
            return Rule{double(t) + double(b) > double(h),
                        FormatText(QStringLiteral("The provided total of top(\"%1\") and bottom(\"%2\") margin values "
                                                  "are exceeding provided page height."),
                                   {ui.topEditFieldOutlet->text(), ui.bottomEditFieldOutlet->text()}),
                        properValue, nullptr, nullptr, 0, ui.topEditFieldOutlet};
        },
        [&] {
            // A ticked password box with an empty field fails. The message quotes the checkbox
            // label as the window shows it.
            return Rule{ui.openPasswordCheckBox->isChecked() && ui.openPasswordTextField->text().isEmpty(),
                        securityTitle,
                        FormatText(QStringLiteral("Please either deselect the '%1' option or enter the password."),
                                   {ShownLabel(ui.openPasswordCheckBox)}),
                        nullptr, nullptr, 4, ui.openPasswordTextField};
        },
        [&] {
            return Rule{ui.restrictPasswordCheckBox->isChecked() && ui.restrictPasswordTextField->text().isEmpty(),
                        securityTitle,
                        FormatText(QStringLiteral("Please either deselect the '%1' option or enter the password."),
                                   {ShownLabel(ui.restrictPasswordCheckBox)}),
                        nullptr, nullptr, 4, ui.restrictPasswordTextField};
        },
        [&] {
            return Rule{ui.downsampleImageCheckBoxOutlet->isChecked() &&
                            NumberText::intValue(ui.downsampleImageComboBoxOutlet->currentText()) <= 0,
                        QStringLiteral("Invalid Image Option"),
                        QStringLiteral("Downsampling images value should be greater than 0 dpi. Please enter proper "
                                       "downsampling dpi value"),
                        nullptr, nullptr, 1, ui.downsampleImageComboBoxOutlet};
        },
        [&] {
            return Rule{NumberText::intValue(ui.fontSizeComboBoxOutlet->currentText()) <= 0,
                        QStringLiteral("Invalid Plain Text Option"),
                        QStringLiteral("Text Font Size value should be greater than 0. Please enter proper Font Size"),
                        nullptr, nullptr, 2, ui.fontSizeComboBoxOutlet};
        },
    };

    // Only the first failing rule is built and shown. Its alert gets OK and, when the rule has a
    // discard field, "Discard Value". An answer of 0 on such a rule empties the field and zeroes
    // its stepper.
    for (const auto& make : rules) {
        const Rule rule = make();
        if (!rule.fails) continue;
        const QString discard = rule.discardField ? QStringLiteral("Discard Value") : QString();
        const qint64 answer = RunAlertSheet(rule.title, rule.message, QStringLiteral("OK"), discard, QString(), this);
        if (rule.discardField && answer == 0) {
            rule.discardField->setText(QString());
            rule.discardStepper->setValue(0);
        }
        // Switches to the rule's tab, raises and activates the window and focuses the control. It
        // then returns false, so the command that asked stops before any panel opens.
        if (rule.tab >= 0) ui.exportOptionTabViewOutlet->setCurrentIndex(rule.tab);
        raise();
        activateWindow();
        rule.control->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Status 5 gives back add, remove and move. Any other status holds them disabled.
void AppDelegate::SetEnableDisableControlWhileConversion(int status) {
    SetEnabledDisabledExportItems(true, status);
    const bool finished = status == 5;
    SetEnabledDisabledRemoveOrRemoveAllItems(!finished);
    SetEnabledDisabledMoveUpDownItems(!finished);
    m_ui->addImageMenuItem->setEnabled(finished);
}

// --- the conversion settings ----------------------------------------------------------------------------

bool AppDelegate::GetConversionSettings(AllToPDFConversionOptions* options) {
    Ui::MainWindow& ui = *m_ui;
    // The options keep pointers to members rather than copies. m_runSources, m_runWriteOptions and
    // m_runTextAttributes must stay untouched until the engine returns. m_sourceURLs itself is
    // cleared on the main thread at the end of the run.
    m_runSources = m_sourceURLs;
    options->saveAsSinglePDF = (ui.mergeFilesToSinglePDF->isChecked() || m_runSources.size() == 1) ? 1 : 0;
    options->sourceURLs = &m_runSources;
    options->destinationURL = m_destinationURL;
    options->progressCallback = {m_progressReceiver, "ChangeProgressStatus"};

    // Lengths: the typed numbers in the unit the fields are shown in; an unknown unit counts as points.
    const double factor = std::max(1.0, GetSizeTypeFactor());
    options->pageWidth = double(FieldValue(ui.widthEditFieldOutlet)) * factor;
    options->pageHeight = double(FieldValue(ui.heightEditFieldOutlet)) * factor;
    options->leftMargin = double(FieldValue(ui.leftEditFieldOutlet)) * factor;
    options->rightMargin = double(FieldValue(ui.rightEditFieldOutlet)) * factor;
    options->topMargin = double(FieldValue(ui.topEditFieldOutlet)) * factor;
    options->bottomMargin = double(FieldValue(ui.bottomEditFieldOutlet)) * factor;
    // checkedId() gives -1 when no button is checked. That value is clamped to 0.
    options->orientation = quint64(std::max(0, ui.orientationRadioButtonOutlet->checkedId()));
    options->addFileBookmarks = 1;
    options->imageEncodingType = 4;
    options->colorModel = selectedColorModel();
    options->compressionQuality = imageCompressionQuality();
    options->scalePercent = 100;
    options->pageSizeOption = std::max(0, ui.pageSizeOptionRadioOutlet->checkedId());
    options->centerHorizontally = ui.centerAlignHorizontallyCheckButton->isChecked() ? 1 : 0;
    options->centerVertically = ui.centerAlignVerticallyCheckButton->isChecked() ? 1 : 0;
    // When the box is unticked, downsampleDPI keeps the default from the options reset in
    // ExportToPDF. A negative typed value becomes 0.
    if (ui.downsampleImageCheckBoxOutlet->isChecked())
        options->downsampleDPI = std::max<qint64>(0, NumberText::integerValue(ui.downsampleImageComboBoxOutlet->currentText()));

    // The write options: metadata texts that are not empty, then the protection.
    PDFWriteOptions& write = m_runWriteOptions;
    // Reset on every run so passwords and permissions from the last export do not carry over.
    write = PDFWriteOptions();
    write.Title = ui.mTitleEditFieldOutlet->text();
    write.Author = ui.mAuthorEditFieldOutlet->text();
    write.Subject = ui.mSubjectEditFieldOutlet->text();
    write.Keywords = ui.mKeywordsEditFieldOutlet->text();
    const bool openBox = ui.openPasswordCheckBox->isChecked();
    const bool restrictBox = ui.restrictPasswordCheckBox->isChecked();
    const QString openPassword = openBox ? ui.openPasswordTextField->text() : QString();
    const QString restrictPassword = restrictBox ? ui.restrictPasswordTextField->text() : QString();
    // The restrict password wins as owner password when it is set. With only "a" as open password,
    // owner and user are both "a" and printing and copying are allowed. With only "b" as restrict
    // password, there is no user password and the checkboxes decide the permissions. With neither,
    // no protection is set.
    const QString ownerPassword = !restrictPassword.isEmpty() ? restrictPassword : openPassword;
    if (!ownerPassword.isEmpty()) {
        write.AllowsPrinting = restrictBox ? ui.allowPrintingCheckBox->isChecked() : true;
        write.AllowsCopying = restrictBox ? ui.allowCopyingCheckBox->isChecked() : true;
        write.OwnerPassword = ownerPassword;
        write.EncryptionKeyLength = 128;
        if (openBox) write.UserPassword = openPassword;
    }
    options->pdfWriteOptions = &m_runWriteOptions;

    // The plain-text font and colour, rebuilt from their controls.
    GetTextAttributesFromControl();
    m_runTextAttributes = textStringAttributes();
    options->textAttributes = &m_runTextAttributes;
    options->overrideRichText = ui.overrideRichTextCheckBox->isChecked() ? 1 : 0;
    return true;
}

// --- the run --------------------------------------------------------------------------------------------

void AppDelegate::setConvertAllToPDFFunction(ConvertAllToPDFFunction function) {
    // An empty function makes runExportThread fall back to ConvertAllToPDF.
    m_convertAllToPDF = std::move(function);
}

// Resets the run record, failures, cancel flag, progress display and counters before the settings
// are read. GetConversionSettings fills m_runSources before the file count is taken from it.
void AppDelegate::ExportToPDF() {
    // A previous export thread has handed back its run already; it may still be leaving.
    if (m_exportThread.joinable()) m_exportThread.join();
    m_runRecord = AllToPDFConversionOptions();
    m_runFailures.clear();
    setIsConversionCancelled(false);
    m_progressUi->conversionFileNumberStaticText->setText(QString());
    m_progressUi->conversionProgressIndicator->setValue(0);
    m_numOfFilesForConversion = 0;
    m_fileProcessingIndex = 0;
    GetConversionSettings(&m_runRecord);
    m_runRecord.failures = &m_runFailures;
    m_numOfFilesForConversion = m_runSources.size();
    BeginProgressSheet();
    ChangeProgressStatus(ProgressStatusStarted);
    // Set before the thread starts, so the wait in releaseExportThread covers the thread from its
    // first instruction.
    m_exportThreadRunning.store(true);
    m_exportThread = std::thread([this] { runExportThread(); });
}

void AppDelegate::runExportThread() {
    const ConvertAllToPDFFunction convert = m_convertAllToPDF ? m_convertAllToPDF : ConvertAllToPDFFunction(ConvertAllToPDF);
    // Runs on the export thread. Progress comes back through the ChangeProgressStatus receiver,
    // and failures collect in m_runFailures.
    const bool result = convert(&m_runRecord);
    qint64 started = 0;  // entries the engine began, by its reports (read after every report was handled)
    RunOnMainThread([this, &started] {
        started = m_fileProcessingIndex;
        ChangeProgressStatus(ProgressStatusFinished);
        EndProgressSheet();
        m_sourceURLs.clear();
    });
    const bool cancelled = isConversionCancelled();
    if (!m_quitting.load() && cancelled) {
        // The engine stops after the entry it is on: every entry it began and did not fail was written. A
        // merged PDF is written only at the end, so a cancelled merge wrote nothing.
        qint64 failed = 0;
        for (const ConversionFailure& failure : m_runFailures) failed += failure.index >= 0 ? 1 : 0;
        // Only failures with an index of 0 or more count. For example, with 5 entries, 3 begun and
        // one failed, 2 were written; a merged output counts 0.
        const qint64 written = m_runRecord.saveAsSinglePDF != 0 ? 0 : std::max<qint64>(0, started - failed);
        AlertOnCancelledConversion(written, m_numOfFilesForConversion, m_runRecord.saveAsSinglePDF != 0);
    } else if (!m_quitting.load()) {
        if (result) {
            AlertOnSuccessConversion(m_runRecord.saveAsSinglePDF != 0);
        } else {
            AlertOnFailedConversion(m_runFailures);
        }
    }
    // The active flag is cleared only after the alerts. No new export can start while this thread
    // is still reporting. Clearing the running flag is the last step, so releaseExportThread stops
    // pumping only when nothing more waits on the main thread.
    RunOnMainThread([this] { finishExportRun(); });
    m_exportThreadRunning.store(false);
}

void AppDelegate::finishExportRun() {
    m_destinationURL.clear();
    setIsConversionCancelled(false);
    m_runActive = false;
}

// Asks the engine to stop, then serves events for up to 10 ms at a time and closes open alerts,
// pausing 2 ms between rounds, until the thread says it is done. The join then waits only for the
// thread to return.
void AppDelegate::releaseExportThread() {
    if (!m_exportThread.joinable()) return;
    setIsConversionCancelled(true);
    // The export thread may wait for the main thread (a report, an alert): keep serving events and answering
    // alerts until it has left, never a plain join.
    while (m_exportThreadRunning.load()) {
        CancelAllOpenAlerts();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    m_exportThread.join();
}
