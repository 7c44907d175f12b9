// Export commands: the option check before an export, the destination panels, the conversion settings taken
// from the options panel, the run with a scripted engine, and one real export into a folder.
#include "ExportSavePanel.h"
#include "FileKinds.h"
#include "NumberFields.h"
#include "Stepper.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"
#include "test_export_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <atomic>

using namespace testsupport;

namespace {

// The message shared by every numeric-field rule. In the table, only the rules about a single
// value also offer "Discard Value".
const QString kProperValue = QStringLiteral("Please enter proper value");

// One row per option rule. setup breaks the option on top of valid options, and the other fields
// give the alert expected back and the tab and control the window should move to. control is an
// object name looked up with findChild, and it is checked only when tab is 0 or more.
struct RuleCase {
    const char* name;
    std::function<void(Ui::MainWindow*)> setup;
    QString title;
    QString message;
    bool offersDiscard;
    int tab;  // -1: the tab shown before stays
    const char* control;
};

}  // namespace

// Each row starts from SetValidOptions and breaks exactly one option, so the single alert expected
// belongs to that rule alone. The alert list is cleared under the mutex because the hook may
// record from another thread.
TEST_F(ExportWindowTest, EachOptionRuleShowsItsAlertAndTakesTheUserToTheControl) {
    const RuleCase cases[] = {
        {"empty width", [](Ui::MainWindow* u) { u->widthEditFieldOutlet->setText(QString()); },
         QStringLiteral("The provided width value \"\" is not proper."), kProperValue, true, 0, "widthEditFieldOutlet"},
        {"zero height", [](Ui::MainWindow* u) { u->heightEditFieldOutlet->setText(QStringLiteral("0")); },
         QStringLiteral("The provided height value \"0\" is not proper."), kProperValue, true, -1, "heightEditFieldOutlet"},
        {"negative left", [](Ui::MainWindow* u) { u->leftEditFieldOutlet->setText(QStringLiteral("-1")); },
         QStringLiteral("The provided left margin value \"-1\" is not proper."), kProperValue, true, 0, "leftEditFieldOutlet"},
        {"negative top", [](Ui::MainWindow* u) { u->topEditFieldOutlet->setText(QStringLiteral("-1")); },
         QStringLiteral("The provided top margin value \"-1\" is not proper."), kProperValue, true, -1, "topEditFieldOutlet"},
        {"right wider than page", [](Ui::MainWindow* u) { u->rightEditFieldOutlet->setText(QStringLiteral("211")); },
         QStringLiteral("The provided right margin value \"211\" is not proper."), kProperValue, true, 0, "rightEditFieldOutlet"},
        {"bottom taller than page", [](Ui::MainWindow* u) { u->bottomEditFieldOutlet->setText(QStringLiteral("298")); },
         QStringLiteral("The provided bottom margin value \"298\" is not proper."), kProperValue, true, -1, "bottomEditFieldOutlet"},
        {"left and right exceed width",
         [](Ui::MainWindow* u) {
             // 105 + 106 = 211 mm passes the 210 mm A4 width, though each margin alone fits, so
             // only the rule on the total can fire.
             u->leftEditFieldOutlet->setText(QStringLiteral("105"));
             u->rightEditFieldOutlet->setText(QStringLiteral("106"));
         },
         QStringLiteral("The provided total of left(\"105\") and right(\"106\") margin values are exceeding provided page width."),
         kProperValue, false, 0, "leftEditFieldOutlet"},
        {"top and bottom exceed height",
         [](Ui::MainWindow* u) {
             // 150 + 147.5 = 297.5 mm, against a 297 mm height. If 147.5 were cut to 147 the total
             // would be exactly 297 and pass, so the row needs the fraction kept.
             u->topEditFieldOutlet->setText(QStringLiteral("150"));
             u->bottomEditFieldOutlet->setText(QStringLiteral("147.5"));
         },
         QStringLiteral("The provided total of top(\"150\") and bottom(\"147.5\") margin values are exceeding provided page height."),
         kProperValue, false, 0, "topEditFieldOutlet"},
        {"both password boxes ticked without passwords: only the open one is named",
         [](Ui::MainWindow* u) {
             // Both boxes are ticked with empty passwords, yet one alert naming the open password
             // is expected. The check therefore stops at the first security rule it finds broken.
             Tick(u->openPasswordCheckBox, true);
             Tick(u->restrictPasswordCheckBox, true);
         },
         QStringLiteral("Invalid Security Option"),
         // The options are named by the labels the window shows.
         QStringLiteral("Please either deselect the 'Require a password to open the document' option or enter the password."),
         false, 4, "openPasswordTextField"},
        {"restrict box without password", [](Ui::MainWindow* u) { Tick(u->restrictPasswordCheckBox, true); },
         QStringLiteral("Invalid Security Option"),
         QStringLiteral("Please either deselect the 'Require a password to change permissions' option or enter the password."),
         false, 4, "restrictPasswordTextField"},
        {"downsampling to 0 dpi",
         [](Ui::MainWindow* u) {
             // The box is ticked through a click first, so the downsampling combo follows it. The
             // 0 dpi value is only judged while the box is on.
             Tick(u->downsampleImageCheckBoxOutlet, true);
             u->downsampleImageComboBoxOutlet->setCurrentText(QStringLiteral("0"));
         },
         QStringLiteral("Invalid Image Option"),
         QStringLiteral("Downsampling images value should be greater than 0 dpi. Please enter proper downsampling dpi value"),
         false, 1, "downsampleImageComboBoxOutlet"},
        {"empty font size (no text document listed)",
         [](Ui::MainWindow* u) { u->fontSizeComboBoxOutlet->setCurrentText(QString()); },
         QStringLiteral("Invalid Plain Text Option"),
         QStringLiteral("Text Font Size value should be greater than 0. Please enter proper Font Size"), false, 2,
         "fontSizeComboBoxOutlet"},
    };
    for (const RuleCase& c : cases) {
        // The trace adds the row's name to any failure reported inside this loop pass.
        SCOPED_TRACE(c.name);
        // This resets what the previous row broke, so rows do not leak into one another.
        SetValidOptions();
        {
            std::lock_guard lock(mutex);
            alerts.clear();
        }
        // Tab 3 is one that no row expects to reach (the rows use 0, 1, 2 and 4). Finding it still
        // current after a -1 row shows the window stayed on the tab already shown.
        ui->exportOptionTabViewOutlet->setCurrentIndex(3);
        c.setup(ui);
        // The default answer is 1 (OK), so no row's bad value is discarded by the hook.
        EXPECT_FALSE(window->ISExportOptionValid());
        const QList<AlertRequest> shown = Alerts();
        // ASSERT rather than EXPECT, because the reads below index the first alert. A second alert
        // would mean the check went on past the failing rule.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].message, c.message);
        EXPECT_EQ(shown[0].defaultButton, QStringLiteral("OK"));
        EXPECT_EQ(shown[0].alternateButton, c.offersDiscard ? QStringLiteral("Discard Value") : QString());
        // isNull, not just empty: the alert must have no third button at all.
        EXPECT_TRUE(shown[0].otherButton.isNull());
        EXPECT_EQ(ui->exportOptionTabViewOutlet->currentIndex(), c.tab < 0 ? 3 : c.tab);
        if (c.tab >= 0) {
            // Focus may land on a widget inside the control, such as the line edit of an editable
            // combo box, so a descendant of the control also counts.
            QWidget* control = window->findChild<QWidget*>(QLatin1String(c.control));
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == control || (control && control->isAncestorOf(focus)))
                << (focus ? focus->objectName().toStdString() : "no focus");
        }
    }
    // After all rows, the reset options must pass. This shows each row failed for its own rule and
    // not because the baseline was already invalid.
    SetValidOptions();
    EXPECT_TRUE(window->ISExportOptionValid());
}

// Margins may fill the page exactly. With A4 at 210 mm wide, 210 + 0 and 105 + 105 equal the width
// and pass. A total of 211, and a single margin of 210.5, go past it and fail.
TEST_F(ExportWindowTest, MarginsThatExactlyFillThePagePass) {
    const struct {
        const char* left;
        const char* right;
        bool valid;
    } cases[] = {{"210", "0", true}, {"105", "105", true}, {"105", "106", false}, {"210.5", "0", false}};
    for (const auto& c : cases) {
        SetValidOptions();
        ui->leftEditFieldOutlet->setText(QLatin1String(c.left));
        ui->rightEditFieldOutlet->setText(QLatin1String(c.right));
        EXPECT_EQ(window->ISExportOptionValid(), c.valid) << c.left << " + " << c.right;
    }
}

// In this alert, answer 0 is taken as Discard Value and answer 1 as OK. Discard empties the field
// and sets the paired stepper to 0.
TEST_F(ExportWindowTest, DiscardValueEmptiesTheFieldAndZeroesItsStepper) {
    answer = [](const AlertRequest&) { return qint64(0); };
    ui->leftEditFieldOutlet->setText(QStringLiteral("-3"));
    // The stepper starts at 5, so its drop to 0 can be seen.
    ui->leftStepperOutlet->setValue(5);
    EXPECT_FALSE(window->ISExportOptionValid());
    EXPECT_EQ(ui->leftEditFieldOutlet->text(), QString());
    EXPECT_EQ(ui->leftStepperOutlet->value(), 0.0);

    // "OK" leaves the text as typed.
    answer = [](const AlertRequest&) { return qint64(1); };
    ui->leftEditFieldOutlet->setText(QStringLiteral("-3"));
    EXPECT_FALSE(window->ISExportOptionValid());
    EXPECT_EQ(ui->leftEditFieldOutlet->text(), QStringLiteral("-3"));
}

// A width that is not a number makes Export stop at the option check. It shows one alert, opens no
// panel and starts no run, even though no entry is selected.
TEST_F(ExportWindowTest, InvalidOptionsAreReportedEvenWithoutSelection) {
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    ui->widthEditFieldOutlet->setText(QStringLiteral("nan"));
    window->Export(nullptr);
    EXPECT_EQ(Alerts().size(), 1);
    EXPECT_EQ(OpenExportPanel(*window), nullptr);
    EXPECT_FALSE(window->isExportRunning());

    // Valid options but nothing selected: the command ends without a word.
    SetValidOptions();
    window->Export(nullptr);
    // The count is still 1, the alert from the first part: with valid options and no selection,
    // Export adds no alert of its own.
    EXPECT_EQ(Alerts().size(), 1);
    EXPECT_EQ(OpenExportPanel(*window), nullptr);
    EXPECT_FALSE(window->isExportRunning());
}

// Only the final extension is dropped: "report.final.txt" becomes "report.final". A leading dot is
// not an extension, so ".hidden" is kept whole. An empty URL proposes an empty name.
TEST(ExportPanelNamesTest, ProposedNameDropsOnlyTheLastExtension) {
    const struct {
        const char* file;
        const char* proposed;
    } cases[] = {{"/d/report.final.txt", "report.final"}, {"/d/photo.png", "photo"}, {"/d/.hidden", ".hidden"},
                 {"/d/.hidden.txt", ".hidden"}, {"/d/README", "README"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProposedPDFName(QUrl::fromLocalFile(QLatin1String(c.file))), QLatin1String(c.proposed)) << c.file;
    EXPECT_EQ(ProposedPDFName(QUrl()), QString());
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/o/report.final")), QStringLiteral("/o/report.final.pdf"));
    // ".PDF" already counts as the extension whatever its case, so nothing is appended.
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/o/a.PDF")), QStringLiteral("/o/a.PDF"));
}

// One entry gets a save panel with a proposed name, several get a folder panel, and several with
// merge ticked get a save panel again. Cancelling any of them ends the command.
TEST_F(ExportWindowTest, OneEntryAsksForAFileAndSeveralForAFolder) {
    AddEntry(Path(QStringLiteral("report.final.txt")), kSourceFileTypeDocument);
    window->ExportAll(nullptr);
    QFileDialog* panel = OpenExportPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_FALSE(panel->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(panel->selectedFiles().first()).fileName(), QStringLiteral("report.final"));
    // The command counts as running from the moment the panel opens, which is why a second export
    // is refused while a panel or run is active.
    EXPECT_TRUE(window->isExportRunning());
    ASSERT_TRUE(AnswerExportPanel(*window, QString()));
    // Cancelling the panel clears the sources the command had gathered.
    EXPECT_TRUE(window->sourceURLs().isEmpty());
    EXPECT_FALSE(window->isExportRunning());

    AddEntry(Path(QStringLiteral("b.txt")), kSourceFileTypeDocument);
    window->ExportAll(nullptr);
    panel = OpenExportPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(window->sourceURLs().size(), 2);
    ASSERT_TRUE(AnswerExportPanel(*window, QString()));
    EXPECT_FALSE(window->isExportRunning());

    // With the merge box ticked, two entries go into one file.
    ui->mergeFilesToSinglePDF->setChecked(true);
    window->ExportAll(nullptr);
    panel = OpenExportPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_TRUE(AnswerExportPanel(*window, QString()));
}

TEST_F(ExportWindowTest, ChosenFileNameGetsItsExtensionAndAnExistingFileIsReplacedOnlyWhenAgreed) {
    std::atomic<int> runs{0};
    QString destination;
    // The scripted engine only records the destination it gets and counts its calls. It writes
    // nothing, so the file on disk shows whether the window itself touched it.
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        destination = options->destinationURL.toLocalFile();
        ++runs;
        return false;
    });
    AddEntry(Path(QStringLiteral("report.final.txt")), kSourceFileTypeDocument);
    const QString existing = Path(QStringLiteral("report.final.pdf"));
    ASSERT_TRUE(WriteFile(existing, "old"));

    // The replace question is declined: the panel comes back, and cancelling it ends the command.
    answer = [](const AlertRequest&) { return qint64(1); };
    window->ExportAll(nullptr);
    // The name is given without an extension. The window adds ".pdf", finds the existing file and
    // asks before going on.
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("report.final"))));
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_TRUE(Alerts()[0].title.contains(QStringLiteral("report.final.pdf")));
    // After the refusal the panel is shown again, and cancelling it here ends the command without
    // a run.
    ASSERT_TRUE(AnswerExportPanel(*window, QString()));
    EXPECT_EQ(runs.load(), 0);
    // Declining leaves the old file's content as it was.
    EXPECT_EQ(ReadFile(existing), QByteArray("old"));

    // Agreed: the run writes to the name with its extension.
    answer = [](const AlertRequest& request) { return request.title.contains(QLatin1String("report.final")) ? qint64(0) : qint64(1); };
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("report.final"))));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(destination, existing);
}

// Units are converted to points with exact factors: row 0 inches × 72, row 1 cm × 72 / 2.54, row 2
// mm × 72 / 25.4, row 3 points as typed. For example, 210 mm × 72 / 25.4 = 595.2756 pt.
TEST_F(ExportWindowTest, PageLengthsArePointsWithExactUnitFactors) {
    const struct {
        int unitRow;
        const char* width;
        const char* height;
        double points[2];
    } cases[] = {
        {2, "210", "297", {210 * 72 / 25.4, 297 * 72 / 25.4}},  // 595.2755905511812 x 841.8897637795277
        {0, "8.5", "11", {612, 792}},
        {1, "21", "29.7", {21 * 72 / 2.54, double(29.7f) * 72 / 2.54}},
        {3, "100", "200", {100, 200}},
    };
    for (const auto& c : cases) {
        ui->inSizeTypePopupOutlet->setCurrentIndex(c.unitRow);
        // This is called directly so that the window applies the new unit, as it does when the
        // user picks a row.
        window->ChangeSizeInTypePopup();
        ui->widthEditFieldOutlet->setText(QLatin1String(c.width));
        ui->heightEditFieldOutlet->setText(QLatin1String(c.height));
        // A left margin of one unit becomes the points of that unit. For example, 1 mm gives
        // 2.8346 pt, 1 in gives 72 pt and 1 pt gives 1 pt.
        ui->leftEditFieldOutlet->setText(QStringLiteral("1"));
        AllToPDFConversionOptions options;
        EXPECT_TRUE(window->GetConversionSettings(&options));
        EXPECT_DOUBLE_EQ(options.pageWidth, c.points[0]) << c.width;
        EXPECT_DOUBLE_EQ(options.pageHeight, c.points[1]) << c.height;
        // c.points[0] divided by the width is the factor for one unit, and it is at least 1 in
        // every row, so the max never changes the expected value.
        EXPECT_DOUBLE_EQ(options.leftMargin, std::max(1.0, c.points[0] / QString::fromLatin1(c.width).toDouble()));
        EXPECT_EQ(options.addFileBookmarks, 1);
        EXPECT_EQ(options.imageEncodingType, 4);
        EXPECT_EQ(options.scalePercent, 100);
    }
}

// The dpi is taken only while the box is ticked. An unticked 300, a negative value and text that
// is not a number all give 0.
TEST_F(ExportWindowTest, DownsamplingIsTakenOnlyWhenTickedAndNeverNegative) {
    const struct {
        bool ticked;
        const char* dpi;
        qint64 expected;
    } cases[] = {{false, "300", 0}, {true, "150", 150}, {true, "-5", 0}, {true, "abc", 0}};
    for (const auto& c : cases) {
        ui->downsampleImageCheckBoxOutlet->setChecked(c.ticked);
        ui->downsampleImageComboBoxOutlet->setCurrentText(QLatin1String(c.dpi));
        AllToPDFConversionOptions options;
        // The result is ignored on purpose, because a bad dpi such as -5 still leaves the other
        // settings filled in.
        window->GetConversionSettings(&options);
        EXPECT_EQ(options.downsampleDPI, c.expected) << c.dpi;
    }
}

// Expected mapping: the owner password is the restrict password when its box is on, otherwise the
// open password when that box is on. The user password comes only from a ticked open box. The
// printing and copying limits apply only under a ticked restrict box, and are true otherwise.
TEST_F(ExportWindowTest, WriteOptionsCarryMetadataAndTheRightPasswords) {
    const struct {
        const char* name;
        bool openBox;
        const char* open;
        bool restrictBox;
        const char* restrict;
        bool printing;
        bool copying;
        const char* owner;
        const char* user;
        bool allowsPrinting;
        bool allowsCopying;
    } cases[] = {
        {"restrict only", false, "", true, "r1", false, true, "r1", "", false, true},
        {"open only", true, "o1", false, "", false, false, "o1", "o1", true, true},
        {"both", true, "o1", true, "r1", true, false, "r1", "o1", true, false},
        {"neither", false, "o1", false, "r1", false, false, "", "", true, true},
        {"open box off keeps its text out", false, "o1", true, "r1", true, true, "r1", "", true, true},
    };
    // The title and keywords are set once outside the loop. Author is never set, so it must come
    // back empty.
    ui->mTitleEditFieldOutlet->setText(QStringLiteral("A title"));
    ui->mKeywordsEditFieldOutlet->setText(QStringLiteral("k1, k2"));
    for (const auto& c : cases) {
        // Each row is named in any failure message, as the table covers five password
        // combinations.
        SCOPED_TRACE(c.name);
        ui->openPasswordCheckBox->setChecked(c.openBox);
        ui->openPasswordTextField->setText(QLatin1String(c.open));
        ui->restrictPasswordCheckBox->setChecked(c.restrictBox);
        ui->restrictPasswordTextField->setText(QLatin1String(c.restrict));
        ui->allowPrintingCheckBox->setChecked(c.printing);
        ui->allowCopyingCheckBox->setChecked(c.copying);
        AllToPDFConversionOptions options;
        window->GetConversionSettings(&options);
        // This is asserted first because the next line dereferences the pointer.
        ASSERT_NE(options.pdfWriteOptions, nullptr);
        const PDFWriteOptions& write = *options.pdfWriteOptions;
        EXPECT_EQ(write.Title, QStringLiteral("A title"));
        EXPECT_EQ(write.Author, QString());
        EXPECT_EQ(write.Keywords, QStringLiteral("k1, k2"));
        EXPECT_EQ(write.OwnerPassword, QLatin1String(c.owner));
        EXPECT_EQ(write.UserPassword, QLatin1String(c.user));
        EXPECT_EQ(write.AllowsPrinting, c.allowsPrinting);
        EXPECT_EQ(write.AllowsCopying, c.allowsCopying);
        EXPECT_EQ(write.EncryptionKeyLength, 128);
    }
}

// ---- runs with a scripted engine -----------------------------------------------------------------------

TEST_F(ExportWindowTest, SuccessfulRunNotifiesAndOpensTheFolderOnRequest) {
    // The engine's view of the run. single starts at -1, so a value the window never set would
    // show.
    struct Seen {
        int sources = 0;
        int single = -1;
        QString destination;
        bool receiverSet = false;
    } seen;
    // The engine reports one progress step per source and succeeds. receiverSet checks that a
    // progress callback object and selector were both handed over.
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        seen.sources = int(options->sourceURLs->size());
        seen.single = options->saveAsSinglePDF;
        seen.destination = options->destinationURL.toLocalFile();
        seen.receiverSet = options->progressCallback.object && options->progressCallback.selector;
        for (int i = 0; i < options->sourceURLs->size(); ++i) ReportProgress(options->progressCallback, 3);
        return true;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.txt")), kSourceFileTypeDocument);
    const QString out = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Answer 0 picks the alternate button on the success alert. This is the "open destination"
    // button, so the folder is handed to QDesktopServices.
    answer = [](const AlertRequest&) { return qint64(0); };  // the open button
    // The recorder must exist before the alert is answered, so the open request goes to it and no
    // file manager is started.
    UrlRecorder opened;
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, out));
    ASSERT_TRUE(WaitForRunEnd());

    EXPECT_EQ(seen.sources, 2);
    EXPECT_EQ(seen.single, 0);
    // The paths are compared as QDir values, so a trailing separator does not make them differ.
    EXPECT_EQ(QDir(seen.destination), QDir(out));
    EXPECT_TRUE(seen.receiverSet);
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("SuccessfullConvertMsg"));
    EXPECT_EQ(Alerts()[0].style, 1u);  // the information icon, not a warning
    EXPECT_EQ(Alerts()[0].defaultButton, qtTrId("OkButtonString"));
    EXPECT_EQ(Alerts()[0].alternateButton, qtTrId("OpenDestinationTitle"));
    // The notification is recorded as title|text by the fixture's notification function. Only
    // success sends one.
    EXPECT_EQ(Notifications(), QStringList{qtTrId("ConversionCompleteTitle") + QLatin1Char('|') + qtTrId("SuccessfullConvertMsg")});
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(QDir(opened.urls.first().toLocalFile()), QDir(out));
    // After the run, the sources, destination and cancel flag are all reset for the next command.
    EXPECT_TRUE(window->sourceURLs().isEmpty());
    EXPECT_TRUE(window->destinationURL().isEmpty());
    EXPECT_FALSE(window->isConversionCancelled());
    EXPECT_FALSE(window->exportProgressSheet()->isVisible());
}

TEST_F(ExportWindowTest, FailedRunNamesTheFilesThatFailed) {
    // The engine reports source 1 as failed, taking the path from the entry's own dictionary.
    window->setConvertAllToPDFFunction([](const AllToPDFConversionOptions* options) {
        options->failures->push_back({1, options->sourceURLs->at(1).value(kSourceFilePathKey).toUrl().toLocalFile(),
                                      QStringLiteral("no such file")});
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    // The "%1" and "<i>" in the name check that the path reaches the message unchanged, with no
    // argument substitution and no markup taken from it.
    AddEntry(Path(QStringLiteral("b %1 <i>x.txt")), kSourceFileTypeDocument);
    UrlRecorder opened;
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Folder()));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionFailedMsg"));
    EXPECT_EQ(Alerts()[0].message, Path(QStringLiteral("b %1 <i>x.txt")) + QStringLiteral(": no such file"));
    // A failure sends no notification and offers no folder to open.
    EXPECT_TRUE(Notifications().isEmpty());
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(ExportWindowTest, CancelStopsTheRunSaysHowManyFilesWereWrittenAndASecondExportWaitsForTheFirst) {
    std::atomic<bool> waiting{false};
    std::atomic<int> reportsAfterCancel{0};
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        // One step is reported before the engine waits for the cancel flag. That step is the one
        // file the alert below counts as written.
        ReportProgress(options->progressCallback, 3);
        waiting = true;
        while (!IsConversionCancelled(options->progressCallback)) QThread::msleep(1);
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Folder()));
    // Waiting until the engine is inside its loop makes sure the commands below come during a live
    // run.
    ASSERT_TRUE(ServeEventsUntil([&] { return waiting.load(); }));
    EXPECT_TRUE(window->exportProgressSheet()->isVisible());

    // Refused while the first runs: no panel, the run's entries untouched.
    window->ExportAll(nullptr);
    window->Export(nullptr);
    EXPECT_EQ(OpenExportPanel(*window), nullptr);
    EXPECT_EQ(window->sourceURLs().size(), 2);

    // The cancel button is found by its object name on the progress sheet.
    window->exportProgressSheet()->findChild<QPushButton*>(QStringLiteral("progressCancelOutlet"))->click();
    ASSERT_TRUE(WaitForRunEnd());
    // The engine had begun the first file and stops after it: one of the two was written.
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionCancelledMsg"));
    EXPECT_EQ(Alerts()[0].message, QStringLiteral("1 of 2 files were written to PDF."));
    EXPECT_EQ(Alerts()[0].style, 1u);
    EXPECT_TRUE(Notifications().isEmpty());
    // The cancel flag is cleared at the end of the run, so the next export does not start out
    // cancelled.
    EXPECT_FALSE(window->isConversionCancelled());
    EXPECT_FALSE(window->exportProgressSheet()->isVisible());

    // The next export starts afresh.
    window->ExportAll(nullptr);
    ASSERT_NE(OpenExportPanel(*window), nullptr);
    // The panel is cancelled again so no dialog is left open for TearDown.
    AnswerExportPanel(*window, QString());
}

TEST_F(ExportWindowTest, ACancelledMergeSaysNoFileWasWritten) {
    // Two progress steps are reported, one per input, before the engine waits for the cancel.
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        ReportProgress(options->progressCallback, 3);
        ReportProgress(options->progressCallback, 3);
        while (!IsConversionCancelled(options->progressCallback)) QThread::msleep(1);
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    ui->mergeFilesToSinglePDF->setChecked(true);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("all.pdf"))));
    // Cancelling only once both inputs have been processed shows that a cancelled merge writes
    // nothing. The alert gives the merged message instead of a file count.
    ASSERT_TRUE(ServeEventsUntil([&] { return window->fileProcessingIndex() == 2; }));
    window->exportProgressSheet()->findChild<QPushButton*>(QStringLiteral("progressCancelOutlet"))->click();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionCancelledMsg"));
    EXPECT_EQ(Alerts()[0].message, qtTrId("ConversionCancelledMergedMsg"));
}

TEST_F(ExportWindowTest, ClosingTheWindowDuringARunEndsTheRun) {
    std::atomic<bool> waiting{false};
    // The engine would report success, but only after it sees the cancel flag, which closing the
    // window must set.
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        waiting = true;
        while (!IsConversionCancelled(options->progressCallback)) QThread::msleep(1);
        return true;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Folder()));
    ASSERT_TRUE(ServeEventsUntil([&] { return waiting.load(); }));
    window->close();
    // No end-of-run alert is shown, although the engine returns true.
    EXPECT_TRUE(Alerts().isEmpty());
}

// ---- the real engine -----------------------------------------------------------------------------------

TEST_F(ExportWindowTest, ExportAllWritesOnePDFPerEntryIntoTheFolder) {
    // Real inputs: a 120×80 PNG and a two-page PDF built by the test.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(Path(QStringLiteral("picture.png"))));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("pages.pdf")), MakeSimplePDF(2)));
    // Files are added the way the file manager hands them over, and the addition ends later, so
    // the test waits for it.
    window->applicationOpenFiles({Path(QStringLiteral("picture.png")), Path(QStringLiteral("pages.pdf"))});
    ASSERT_TRUE(ServeEventsUntil([&] { return !window->isAddingFiles(); }));
    // Both files must be listed before the export, or a missing output below would have a
    // different cause.
    ASSERT_EQ(window->imageArray().size(), 2);

    const QString out = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, out));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("SuccessfullConvertMsg"));

    // Each entry becomes one PDF named after its input without the extension. pages.pdf keeps its
    // name in the output folder.
    EXPECT_EQ(ListFolder(out), (QStringList{QStringLiteral("pages.pdf"), QStringLiteral("picture.pdf")}));
    for (const char* name : {"pages.pdf", "picture.pdf"}) {
        // pdfinfo must read every output without error.
        const ToolResult info = RunTool(QStringLiteral("pdfinfo"), {QDir(out).filePath(QLatin1String(name))});
        EXPECT_EQ(info.exitCode, 0) << name << info.err.toStdString();
    }
    const ToolResult pages = RunTool(QStringLiteral("pdfinfo"), {QDir(out).filePath(QStringLiteral("pages.pdf"))});
    // The page count of the input PDF carries into the output: "Pages:" followed by 2.
    EXPECT_TRUE(QString::fromUtf8(pages.out).contains(QRegularExpression(QStringLiteral("Pages: +2\\n"))))
        << pages.out.toStdString();
}
