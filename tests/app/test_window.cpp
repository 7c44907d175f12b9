// The window as a user meets it: every control in place under its name, files added from the command line
// and listed with their kinds and sizes, the password sheet's choices, and a close that never hangs.
#include "AddFilesPanel.h"
#include "AlertControl.h"
#include "AppDelegate.h"
#include "ProgressHUDView.h"
#include "SourceListModel.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Waits (serving events) until every add-files batch of the window has finished.
// Runs a real event loop (as the program does), so hand-overs from the batch thread are served at once.
bool WaitForBatches(AppDelegate& window, int timeoutMs = 60000) {
    // Polls every 5 ms inside a local event loop, so hand-overs from the batch thread and timers
    // run meanwhile; a single-shot timer ends the loop after timeoutMs. The state is checked again
    // afterwards, so a timeout returns false instead of hanging.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.isAddingFiles()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return !window.isAddingFiles();
}

// File names only, without folders, in the order the window lists them.
QStringList ListedNames(const AppDelegate& window) {
    QStringList names;
    for (const SourceFileEntry& entry : window.imageArray()) names << entry.filePath.fileName();
    return names;
}

// An image file of the given pixel size and resolution (dots per inch).
void WriteImage(const QString& path, int width, int height, const char* format = "PNG", double dpi = 72) {
    // The fill is half transparent. Resolution is stored per metre: 72 / 0.0254 ≈ 2834.6, rounded
    // to 2835; 144 dpi gives 5669. A failed ASSERT returns only from this helper.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40, 128));
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    ASSERT_TRUE(image.save(path, format));
}

void WritePNG(const QString& path, int width, int height) { WriteImage(path, width, height); }

// Encrypts a PDF with the qpdf tool: a user and an owner password, AES-256.
void EncryptPDF(const QString& in, const QString& out, const QString& user, const QString& owner) {
    // Runs qpdf --encrypt user owner 256 -- in out; a non-zero exit fails with qpdf's error output
    // attached.
    ToolResult result = RunTool(QStringLiteral("qpdf"),
                                {QStringLiteral("--encrypt"), user, owner, QStringLiteral("256"), QStringLiteral("--"), in, out});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
}

// Answers the password sheet each time it opens, with the next of the scripted answers; records how often it
// was shown and the message and field text it showed.
struct SheetScript {
    // One scripted answer: the text typed, the object name of the button pressed and the state of
    // the apply-to-all box.
    struct Step {
        QString text;
        const char* button;  // object name of the button to press
        bool applyAll = false;
    };
    // Taken from the front, one per showing; once none are left the sheet stays open unanswered.
    QList<Step> steps;
    int shown = 0;
    QStringList messages;
    QStringList fieldTexts;
    QTimer timer;

    // The timer checks every 20 ms and acts only while the sheet is visible. It captures the
    // window by reference, so each test declares the script after the window, which destroys the
    // script and its timer first.
    explicit SheetScript(AppDelegate& window) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, &window] {
            QDialog* sheet = window.passwordDialogOutlet();
            if (!sheet->isVisible() || steps.isEmpty()) return;
            const Step step = steps.takeFirst();
            ++shown;
            // Message and field text are recorded before the field is overwritten, so fieldTexts
            // holds what the sheet offered on opening.
            messages << sheet->findChild<QLabel*>(QStringLiteral("passwordAlertMsgOutlet"))->text();
            auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("passwordDialogTextFieldOutlet"));
            fieldTexts << field->text();
            field->setText(step.text);
            sheet->findChild<QCheckBox*>(QStringLiteral("passwordApplyAllCheckButtonOutlet"))->setChecked(step.applyAll);
            sheet->findChild<QPushButton*>(QLatin1String(step.button))->click();
        });
        timer.start();
    }
};

}  // namespace

// Each named object must exist under the window and inherit the named class; inherits walks the
// meta-object chain, so subclasses pass.
TEST(AppWindowTest, EveryControlIsInPlaceUnderItsName) {
    AppDelegate window;
    const struct {
        const char* name;
        const char* className;
    } outlets[] = {
        {"exportProgressSheet", "QDialog"}, {"AddPresetDialogOutlet", "QDialog"},
        {"passwordDialogOutlet", "QDialog"}, {"exportOptionTabViewOutlet", "QTabWidget"},
        {"imageListTable", "QTableView"}, {"listTableView", "QWidget"}, {"addSpinView", "ProgressHUDView"},
        {"mMaintainDirAccessoryView", "QWidget"}, {"mAddRecursiveCheckBoxButton", "QCheckBox"},
        {"conversionProgressIndicator", "QProgressBar"}, {"conversionFileNumberStaticText", "QLabel"},
        {"progressCancelOutlet", "QPushButton"}, {"mainToolbar", "QToolBar"},
        {"addToolbarItem", "QToolButton"}, {"removeToolbarItem", "QToolButton"},
        {"removeAllToolbarItem", "QToolButton"}, {"moveSegmentedToolbarItem", "QWidget"},
        {"exportToolbarItem", "QToolButton"}, {"exportAllToolbarItem", "QToolButton"},
        {"rotateToolbarItem", "QWidget"}, {"ratingToolbarItem", "QToolButton"}, {"helpToolbarItem", "QToolButton"},
        {"removeToolbarItem1", "QAction"}, {"removeAllToolbarItem1", "QAction"},
        {"moveSegmentedToolbarItem1", "QAction"}, {"exportToolbarItem1", "QAction"},
        {"exportAllToolbarItem1", "QAction"}, {"rotateToolbarItem1", "QAction"},
        {"ratingToolbarItemMain", "QAction"}, {"helpToolbarItemMain", "QAction"},
        {"exportButton", "QPushButton"}, {"exportAllButton", "QPushButton"},
        {"addImageMenuItem", "QAction"}, {"exportMenuItem", "QAction"}, {"exportAllMenuItem", "QAction"},
        {"selectAllMenuItem", "QAction"}, {"moveUpMenuItem", "QAction"}, {"moveDownMenuItem", "QAction"},
        {"moveTopMenuItem", "QAction"}, {"moveBottomMenuItem", "QAction"}, {"removeMenuItem", "QAction"},
        {"removeAllMenuItem", "QAction"}, {"rotateLeftMenuItem", "QAction"}, {"rotateRightMenuItem", "QAction"},
        {"separatorMenuItem", "QAction"}, {"toolMenu", "QMenu"}, {"aboutMenuItemOutlet", "QAction"},
        {"hideMenuItemOutlet", "QAction"}, {"quitMenuItemOutlet", "QAction"}, {"helpMenuItemOutlet", "QAction"},
        {"PageSizePopupOutlet", "QComboBox"}, {"inSizeTypePopupOutlet", "QComboBox"},
        {"widthEditFieldOutlet", "NumberField"}, {"heightEditFieldOutlet", "NumberField"},
        {"leftEditFieldOutlet", "NumberField"}, {"topEditFieldOutlet", "NumberField"},
        {"rightEditFieldOutlet", "NumberField"}, {"bottomEditFieldOutlet", "NumberField"},
        {"widthStepperOutlet", "Stepper"}, {"heightStepperOutlet", "Stepper"}, {"leftStepperOutlet", "Stepper"},
        {"topStepperOutlet", "Stepper"}, {"rightStepperOutlet", "Stepper"}, {"bottomStepperOutlet", "Stepper"},
        {"orientationRadioButtonOutlet", "QButtonGroup"}, {"mergeFilesToSinglePDF", "QCheckBox"},
        {"savePresetButtonOutlet", "QPushButton"}, {"PresetNameComboboxOutlet", "QComboBox"},
        {"imageCompressionQuaityLabelOutlet", "QLabel"}, {"imageCompressionQuaitySliderOutlet", "QSlider"},
        {"colorModelPopUpOutlet", "QComboBox"}, {"pageSizeOptionRadioOutlet", "QButtonGroup"},
        {"centerAlignHorizontallyCheckButton", "QCheckBox"}, {"centerAlignVerticallyCheckButton", "QCheckBox"},
        {"downsampleImageCheckBoxOutlet", "QCheckBox"}, {"downsampleImageComboBoxOutlet", "ResolutionComboBox"},
        {"dpiLabel", "QLabel"}, {"fontPopUpButtonOutlet", "QComboBox"}, {"fontStylePopupButtonOutlet", "QComboBox"},
        {"fontSizeComboBoxOutlet", "QComboBox"}, {"showFontPanelButtonOutlet", "QPushButton"},
        {"textColorWellOutlet", "QPushButton"}, {"overrideRichTextCheckBox", "QCheckBox"},
        {"mTitleEditFieldOutlet", "QLineEdit"}, {"mAuthorEditFieldOutlet", "QLineEdit"},
        {"mSubjectEditFieldOutlet", "QLineEdit"}, {"mKeywordsEditFieldOutlet", "QLineEdit"},
        {"openPasswordLabel", "QLabel"}, {"openPasswordCheckBox", "QCheckBox"},
        {"openPasswordTextField", "QLineEdit"}, {"restrictPasswordLabel", "QLabel"},
        {"restrictPasswordCheckBox", "QCheckBox"}, {"restrictPasswordTextField", "QLineEdit"},
        {"allowPrintingCheckBox", "QCheckBox"}, {"allowCopyingCheckBox", "QCheckBox"},
        {"passwordAlertMsgOutlet", "QLabel"}, {"passwordDialogTextFieldOutlet", "QLineEdit"},
        {"passwordOkayButtonOutlet", "QPushButton"}, {"passwordCancelButtonOutlet", "QPushButton"},
        {"passwordSkipButtonOutlet", "QPushButton"}, {"passwordApplyAllCheckButtonOutlet", "QCheckBox"},
        {"mergeFilesAccessoryView", "QWidget"}, {"mergeOutlinesCheckboxOutlet", "QCheckBox"},
        {"groupOutlineUnderFileNameCheckboxOutlet", "QCheckBox"},
    };
    for (const auto& outlet : outlets) {
        // findChild searches every descendant and returns the first object with that name.
        QObject* object = window.findChild<QObject*>(QLatin1String(outlet.name));
        ASSERT_NE(object, nullptr) << outlet.name;
        // A mismatch prints the class the object actually has.
        EXPECT_TRUE(object->inherits(outlet.className)) << outlet.name << " is a " << object->metaObject()->className();
    }
    // The options tabs in their fixed order: page setup, image, plain text, metadata, security.
    QTabWidget* tabs = window.ui()->exportOptionTabViewOutlet;
    // Five tabs, checked by object name at both ends of the fixed order.
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("pageSetupTab"));
    EXPECT_EQ(tabs->widget(4)->objectName(), QStringLiteral("securityTab"));
    // Toolbar buttons show their images; the list's angle column is column 3.
    for (const char* name : {"addToolbarItem", "removeToolbarItem", "removeAllToolbarItem", "exportToolbarItem",
                             "exportAllToolbarItem", "ratingToolbarItem", "helpToolbarItem"})
        EXPECT_FALSE(window.findChild<ToolbarButton*>(QLatin1String(name))->image().isNull()) << name;
    EXPECT_EQ(SourceListModel::columnForIdentifier(QStringLiteral("Angle")), 3);
    // Every text of the window is an English text, not a bare key.
    EXPECT_EQ(window.ui()->addImageMenuItem->text(), QStringLiteral("Add Files…"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Plain Text"));
}

// With nothing listed only adding is enabled; export, removal, rotation, selection and moving all
// need rows.
TEST(AppWindowTest, AnEmptyListOffersOnlyAdding) {
    AppDelegate window;
    Ui::MainWindow* ui = window.ui();
    EXPECT_TRUE(ui->addImageMenuItem->isEnabled());
    for (QAction* action : {ui->exportMenuItem, ui->exportAllMenuItem, ui->removeMenuItem, ui->removeAllMenuItem,
                            ui->rotateLeftMenuItem, ui->selectAllMenuItem, ui->moveUpMenuItem, ui->moveDownMenuItem})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(ui->exportButton->isEnabled());
    // Toolbar buttons follow their actions.
    EXPECT_FALSE(window.findChild<QToolButton*>(QStringLiteral("removeToolbarItem"))->isEnabled());
}

// A folder as the system would hand it over: files of several listable kinds beside files that
// must be passed over or reported.
TEST(AppWindowTest, OpenedFilesAreListedWithTheirKindsSizesAndPages) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(in + QStringLiteral("/sub")));
    WritePNG(in + QStringLiteral("/picture.png"), 144, 72);
    WriteImage(in + QStringLiteral("/photo.jpg"), 100, 50, "JPEG");
    // Sizes are listed in points: 64 × 32 pixels at 144 dpi make 64 × 72 / 144 = 32 by 16, as the
    // scan.tiff row expects.
    WriteImage(in + QStringLiteral("/sub/scan.tiff"), 64, 32, "TIFF", 144);  // sizes are in points
    // Listed as an Image of 30 x 20 though its extension says nothing, so the kind comes from the
    // content.
    WritePNG(in + QStringLiteral("/disguised.dat"), 30, 20);  // an image under a name that says nothing
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/notes.txt"), "Some notes\n"));
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/letter.rtf"), "{\\rtf1\\ansi Hello}"));
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/page.html"), "<html><body>Hi</body></html>"));
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/two.pdf"), MakeSimplePDF(2)));
    // 4096 copies of one byte; neither listed nor reported.
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/noise.bin"), QByteArray(4096, '\x93')));
    // Zero bytes: the one file named in the alert, as empty file.
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/empty.txt"), QByteArray()));
    // A hidden file, absent from the expected list.
    ASSERT_TRUE(WriteFile(in + QStringLiteral("/.hidden.txt"), "hidden"));
    // A named pipe: opening it for reading would wait for a writer; the batch ending within the
    // timeout shows it did not stall there, and it is not listed.
    ASSERT_EQ(mkfifo((in + QStringLiteral("/pipe")).toLocal8Bit().constData(), 0600), 0);
    // A Word 97 sample from the test data, expected as a Microsoft Word document.
    QFile::copy(DataPath(QStringLiteral("text/word97-formatted-text-with-table.doc")),
                in + QStringLiteral("/sample.doc"));

    // The hook takes each alert instead of showing it and answers with 1, so no dialog waits for a
    // click.
    QStringList alerts;  // written on the batch thread, read after it has ended
    ScopedAlertHook hook([&](const AlertRequest& request) {
        alerts << request.title + QLatin1Char('|') + request.message;
        return qint64(1);
    });
    AppDelegate window;
    window.show();
    // The folder itself is passed, and its subfolder sub is walked too.
    window.applicationOpenFiles({in});
    ASSERT_TRUE(WaitForBatches(window));
    // Inside a folder, files of other kinds are passed over silently; a file of a kind that is converted but
    // cannot be listed is reported with its reason once the batch has ended.
    EXPECT_EQ(alerts, QStringList{qtTrId("AddFilesFailedMsg") + QLatin1Char('|') + in +
                                  QStringLiteral("/empty.txt: empty file")});

    // Folders handed over by the system are walked with their subfolders, in Finder order.
    EXPECT_EQ(ListedNames(window), (QStringList{"disguised.dat", "letter.rtf", "notes.txt", "page.html",
                                                "photo.jpg", "picture.png", "sample.doc", "scan.tiff", "two.pdf"}));
    // Expected cells, row by row in the listed order: images and the PDF show an angle of 0˚,
    // documents a dash; sizes are in points; only the PDF has a page count.
    const struct {
        const char* name;
        const char* kind;
        quint32 type;
        const char* angle;
        const char* size;
        const char* pages;
    } rows[] = {
        {"disguised.dat", "Image", 1, "0˚", "30 x 20", ""},
        {"letter.rtf", "Rich Text document", 2, "-", "-", ""},
        {"notes.txt", "Plain Text document", 2, "-", "-", ""},
        {"page.html", "HTML document", 4, "-", "-", ""},
        {"photo.jpg", "JPEG image", 1, "0˚", "100 x 50", ""},
        {"picture.png", "PNG image", 1, "0˚", "144 x 72", ""},
        {"sample.doc", "Microsoft Word 97 - 2004 document", 2, "-", "-", ""},
        {"scan.tiff", "TIFF image", 1, "0˚", "32 x 16", ""},
        {"two.pdf", "Portable Document Format (PDF)", 3, "0˚", "612 x 792", "2"},
    };
    const QList<SourceFileEntry>& entries = window.imageArray();
    for (int row = 0; row < entries.size(); ++row) {
        const auto& expected = rows[row];
        const SourceFileEntry& entry = entries.at(row);
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(entry.kind, QString::fromUtf8(expected.kind));
        EXPECT_EQ(entry.fileType, expected.type);
        // cellText builds one cell's text from an entry, its row and a column identifier, with no
        // view involved.
        EXPECT_EQ(SourceListModel::cellText(entry, row, QStringLiteral("Angle")), QString::fromUtf8(expected.angle));
        EXPECT_EQ(SourceListModel::cellText(entry, row, QStringLiteral("Size")), QString::fromUtf8(expected.size));
        EXPECT_EQ(SourceListModel::cellText(entry, row, QStringLiteral("Page Count")), QString::fromUtf8(expected.pages));
        // The Index column counts from 1: row 0 shows 1.
        EXPECT_EQ(SourceListModel::cellText(entry, row, QStringLiteral("Index")), QString::number(row + 1));
    }
    // The new rows are selected and the commands that need a list are available.
    EXPECT_EQ(window.ui()->imageListTable->selectionModel()->selectedRows().size(), entries.size());
    EXPECT_TRUE(window.ui()->exportMenuItem->isEnabled());
    EXPECT_TRUE(window.ui()->removeMenuItem->isEnabled());
    // The spinning overlay is hidden again once the batch has ended.
    EXPECT_FALSE(window.addSpinView()->isVisible());
}

// Batches run one at a time in the order started; a batch given an index inserts at that row of
// the list as it stands when its turn comes.
TEST(AppWindowTest, BatchesInsertAtTheirRowsInTurn) {
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "d.png", "e.png"})
        WritePNG(dir.filePath(QLatin1String(name)), 10, 10);
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(WriteFile(plain, MakeSimplePDF(1)));
    EncryptPDF(plain, dir.filePath(QStringLiteral("locked.pdf")), QStringLiteral("u"), QStringLiteral("o"));
    AppDelegate window;
    window.show();
    // The first batch stops at the password sheet; a drop-like batch at row 1 started meanwhile waits for it.
    window.applicationOpenFiles({dir.filePath("a.png"), dir.filePath("locked.pdf"), dir.filePath("b.png")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.passwordDialogOutlet()->isVisible(); }, 30000));
    QVariantMap record;
    // FileURLs carries the files and Index the row to insert at, here 1.
    record.insert(QStringLiteral("FileURLs"),
                  QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(dir.filePath("d.png")),
                                                  QUrl::fromLocalFile(dir.filePath("e.png"))}));
    record.insert(QStringLiteral("Index"), qint64(1));
    window.StartAddFilesBatch(record);
    // After 100 ms of events the second batch still has not run: only a.png is listed.
    QTest::qWait(100);
    EXPECT_EQ(ListedNames(window), QStringList{"a.png"});
    // The user password u and OK let the first batch finish with locked.pdf and b.png.
    window.passwordDialogOutlet()->findChild<QLineEdit*>(QStringLiteral("passwordDialogTextFieldOutlet"))->setText("u");
    window.passwordDialogOutlet()->findChild<QPushButton*>(QStringLiteral("passwordOkayButtonOutlet"))->click();
    ASSERT_TRUE(WaitForBatches(window));
    // The first batch ends as a, locked, b; the second then inserts d and e at row 1, pushing
    // locked.pdf and b.png to rows 3 and 4.
    EXPECT_EQ(ListedNames(window), (QStringList{"a.png", "d.png", "e.png", "locked.pdf", "b.png"}));
    QModelIndexList selected = window.ui()->imageListTable->selectionModel()->selectedRows();
    // Only the last batch's two rows stay selected; selectedRows gives no set order, so the
    // indexes are sorted first.
    ASSERT_EQ(selected.size(), 2);
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected.at(0).row(), 1);
    EXPECT_EQ(selected.at(1).row(), 2);
}

// Three runs over the same five files exercise OK, Skip and Cancel with and without apply-to-all.
TEST(AppWindowTest, PasswordSheetChoices) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    // A three-page PDF, encrypted three times with u1 and o1 and once with u2 and o2, then an
    // unprotected PNG.
    ASSERT_TRUE(WriteFile(plain, MakeSimplePDF(3)));
    for (const char* name : {"a-locked.pdf", "b-locked.pdf", "c-locked.pdf"})
        EncryptPDF(plain, dir.filePath(QLatin1String(name)), QStringLiteral("u1"), QStringLiteral("o1"));
    EncryptPDF(plain, dir.filePath(QStringLiteral("d-other.pdf")), QStringLiteral("u2"), QStringLiteral("o2"));
    WritePNG(dir.filePath(QStringLiteral("z.png")), 8, 8);
    const QList<QString> batch = {dir.filePath("a-locked.pdf"), dir.filePath("b-locked.pdf"),
                                  dir.filePath("c-locked.pdf"), dir.filePath("d-other.pdf"), dir.filePath("z.png")};

    {   // A wrong password asks again with the typed text kept; apply-to-all carries the right one on.
        AppDelegate window;
        window.show();
        SheetScript script(window);
        // Trace: a-locked.pdf asks, wrong fails and the sheet asks again with wrong still in the
        // field; u1 with apply-to-all opens a, b and c; d-other.pdf rejects u1 and asks with an
        // empty field; u2 opens it. Three showings.
        script.steps = {{"wrong", "passwordOkayButtonOutlet", true},
                        {"u1", "passwordOkayButtonOutlet", true},
                        {"u2", "passwordOkayButtonOutlet", false}};
        window.applicationOpenFiles(batch);
        ASSERT_TRUE(WaitForBatches(window));
        EXPECT_EQ(script.shown, 3);
        EXPECT_EQ(script.fieldTexts, (QStringList{"", "wrong", ""}));
        EXPECT_TRUE(script.messages.at(0).contains(QStringLiteral("a-locked.pdf")));
        EXPECT_TRUE(script.messages.at(2).contains(QStringLiteral("d-other.pdf")));
        // Asked again after a wrong password, the sheet says the password was wrong; a new file's sheet does not.
        const QString wrong = qtTrId("PasswordWrongMsg");
        EXPECT_FALSE(script.messages.at(0).contains(wrong));
        // The repeated question starts with the wrong-password text and still names the same file.
        EXPECT_TRUE(script.messages.at(1).startsWith(wrong)) << script.messages.at(1).toStdString();
        EXPECT_TRUE(script.messages.at(1).contains(QStringLiteral("a-locked.pdf")));
        EXPECT_FALSE(script.messages.at(2).contains(wrong));
        EXPECT_EQ(ListedNames(window), (QStringList{"a-locked.pdf", "b-locked.pdf", "c-locked.pdf", "d-other.pdf", "z.png"}));
        // The password that opened each file is kept with its entry: u1 carried on to b-locked.pdf
        // at row 1, u2 for d-other.pdf at row 3.
        EXPECT_EQ(*window.imageArray().at(1).password, QStringLiteral("u1"));
        EXPECT_EQ(*window.imageArray().at(3).password, QStringLiteral("u2"));
        // The page count of an encrypted file is read once it opens: 3, as in plain.pdf.
        EXPECT_EQ(*window.imageArray().at(0).pageCount, 3);
    }
    {   // Skip with apply-to-all skips every protected file of the batch after one question.
        AppDelegate window;
        window.show();
        SheetScript script(window);
        // Skip with apply-to-all also passes over d-other.pdf, whose password differs, without
        // asking; only z.png is listed.
        script.steps = {{"", "passwordSkipButtonOutlet", true}};
        window.applicationOpenFiles(batch);
        ASSERT_TRUE(WaitForBatches(window));
        EXPECT_EQ(script.shown, 1);
        EXPECT_EQ(ListedNames(window), QStringList{"z.png"});
    }
    {   // Cancel ends the batch: what came before stays, the rest is not added.
        AppDelegate window;
        window.show();
        SheetScript script(window);
        // u1 without apply-to-all opens a-locked.pdf; b-locked.pdf asks again and is cancelled, so
        // c, d and z are never reached. The one listed row is selected.
        script.steps = {{"u1", "passwordOkayButtonOutlet", false}, {"", "passwordCancelButtonOutlet", false}};
        window.applicationOpenFiles(batch);
        ASSERT_TRUE(WaitForBatches(window));
        EXPECT_EQ(script.shown, 2);
        EXPECT_EQ(ListedNames(window), QStringList{"a-locked.pdf"});
        EXPECT_EQ(window.ui()->imageListTable->selectionModel()->selectedRows().size(), 1);
    }
}

// Closing while the sheet waits ends the batch at once: nothing is listed and plain.pdf after the
// locked file is never reached.
TEST(AppWindowTest, ClosingWhileThePasswordSheetWaitsEndsTheBatch) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(WriteFile(plain, MakeSimplePDF(1)));
    EncryptPDF(plain, dir.filePath(QStringLiteral("locked.pdf")), QStringLiteral("u"), QStringLiteral("o"));
    // Held in a unique_ptr so the window can be destroyed at a chosen point, after the checks on
    // close.
    auto window = std::make_unique<AppDelegate>();
    window->show();
    window->applicationOpenFiles({dir.filePath("locked.pdf"), plain});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->passwordDialogOutlet()->isVisible(); }, 30000));
    window->close();
    // Checked straight after close with no events served between, so close itself ends the batch.
    EXPECT_FALSE(window->isAddingFiles());
    EXPECT_TRUE(window->imageArray().isEmpty());
    window.reset();  // no worker is left to outlive the window
}

// A thousand small PNGs from one folder must leave the main thread free: its timers keep firing
// and the overlay shows while the batch runs.
TEST(AppWindowTest, TheWindowKeepsServingEventsWhileAThousandImagesAreAdded) {
    QTemporaryDir dir;
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("img%1.png").arg(i, 4, 10, QLatin1Char('0'))), "PNG"));
    AppDelegate window;
    window.show();
    window.applicationOpenFiles({dir.path()});
    // While the batch works on its own thread, the main thread keeps running timers and showing the overlay.
    int ticks = 0;
    bool overlaySeen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window.isAddingFiles()) {
            ++ticks;
            overlaySeen = overlaySeen || window.addSpinView()->isVisible();
        }
    });
    timer.start(1);
    // Twice the default timeout, for the larger batch.
    ASSERT_TRUE(WaitForBatches(window, 120000));
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(overlaySeen);
    EXPECT_FALSE(window.addSpinView()->isVisible());
    ASSERT_EQ(window.imageArray().size(), 1000);
    EXPECT_EQ(window.imageArray().front().filePath.fileName(), QStringLiteral("img0000.png"));
    EXPECT_EQ(window.imageArray().back().filePath.fileName(), QStringLiteral("img0999.png"));
    // All thousand added rows end up selected.
    EXPECT_EQ(window.ui()->imageListTable->selectionModel()->selectedRows().size(), 1000);
}

// Runs with the recursive box off and on: a chosen folder's first level is added either way, its
// subfolders only when checked.
TEST(AppWindowTest, TheAddPanelTakesFilesAndFoldersWithTheRecursiveChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder/deeper"))));
    WritePNG(dir.filePath(QStringLiteral("single.png")), 10, 10);
    WritePNG(dir.filePath(QStringLiteral("folder/inside.png")), 10, 10);
    WritePNG(dir.filePath(QStringLiteral("folder/deeper/deep.png")), 10, 10);
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "first level");
        AppDelegate window;
        window.show();
        // Triggering Add Files opens the panel as a child of the window, where findChild finds it.
        window.ui()->addImageMenuItem->trigger();
        AddFilesPanel* panel = window.findChild<AddFilesPanel*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        auto* box = panel->findChild<QCheckBox*>(QStringLiteral("mAddRecursiveCheckBoxButton"));
        ASSERT_NE(box, nullptr);  // the accessory view sits in the panel
        // Set before accepting, so the choice applies to this batch.
        box->setChecked(recursive);
        panel->setDirectory(dir.path());
        // Choose the folder and the file together in the panel's list, as a user does with Ctrl-click.
        QAbstractItemView* view = nullptr;
        // Takes whichever of the views named listView and treeView is visible; if both are, the
        // later one wins.
        for (const char* name : {"listView", "treeView"}) {
            auto* candidate = panel->findChild<QAbstractItemView*>(QLatin1String(name));
            if (candidate && candidate->isVisible()) view = candidate;
        }
        ASSERT_NE(view, nullptr);
        // The folder holds single.png and folder, so two rows mean the listing has loaded;
        // selecting earlier could miss an entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }, 5000));
        view->selectAll();
        // Accepting hands the selected file and folder over as one batch.
        panel->accept();

        ASSERT_TRUE(WaitForBatches(window));
        QStringList expected{"inside.png", "single.png"};
        // folder/inside.png arrives either way; folder/deeper/deep.png only with the recursive
        // choice.
        if (recursive) expected = QStringList{"deep.png", "inside.png", "single.png"};
        QStringList listed = ListedNames(window);
        // Sorted because the test checks which files arrive, not their order.
        listed.sort();
        EXPECT_EQ(listed, expected);
        // The accessory view returns to the window for the next time.
        EXPECT_EQ(window.mMaintainDirAccessoryView()->parent(), &window);
    }
}

// A full path typed into the name field and confirmed with Return is added though it lies outside
// the shown folder, with no alert.
TEST(AppWindowTest, APathTypedIntoTheAddPanelIsAdded) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    WritePNG(dir.filePath(QStringLiteral("elsewhere/typed.png")), 10, 10);
    WritePNG(dir.filePath(QStringLiteral("shown.png")), 10, 10);
    QStringList alerts;  // none expected; an alert would otherwise wait for an answer
    ScopedAlertHook hook([&](const AlertRequest& request) {
        alerts << request.title + QLatin1Char('|') + request.message;
        return qint64(1);
    });
    AppDelegate window;
    window.show();
    window.ui()->addImageMenuItem->trigger();
    AddFilesPanel* panel = window.findChild<AddFilesPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(dir.path());
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // A full path pasted into the name field, confirmed with Return.
    name->setFocus();
    name->setText(dir.filePath(QStringLiteral("elsewhere/typed.png")));
    QTest::keyClick(name, Qt::Key_Return);
    // Waits first for the batch to start or rows to appear; WaitForBatches called before the start
    // would return at once with nothing listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isAddingFiles() || !window.imageArray().isEmpty(); }, 5000));
    ASSERT_TRUE(WaitForBatches(window));
    EXPECT_EQ(ListedNames(window), QStringList{QStringLiteral("typed.png")});
    // On failure every alert is printed, one per line.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

// Each product setup renames parts of the window and removes controls that product does not offer.
TEST(AppWindowTest, RelatedProductVariantsRetitleAndRemoveTheirControls) {
    {
        AppDelegate window;
        // Tessaly: retitled window and export button, Kind column hidden, only the page setup and
        // security tabs left.
        window.SetupTessalyApplicationControls();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaly"));
        EXPECT_EQ(window.ui()->exportButton->text(), QStringLiteral("Merge"));
        EXPECT_TRUE(window.ui()->imageListTable->isColumnHidden(SourceListModel::KindColumn));
        QTabWidget* tabs = window.ui()->exportOptionTabViewOutlet;
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("pageSetupTab"));
        EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("securityTab"));
    }
    {
        AppDelegate window;
        // Counted before the setup, so the check shows Orvinet removes exactly two toolbar
        // actions.
        const int items = int(window.ui()->mainToolbar->actions().size());
        window.SetupOrvinetApplicationControls();
        EXPECT_EQ(window.ui()->quitMenuItemOutlet->text(), QStringLiteral("Quit Orvinet"));
        EXPECT_TRUE(window.ui()->imageListTable->isColumnHidden(SourceListModel::AngleColumn));
        EXPECT_TRUE(window.ui()->imageListTable->isColumnHidden(SourceListModel::SizeColumn));
        EXPECT_EQ(window.ui()->mainToolbar->actions().size(), items - 2);
        // Four tabs remain; indexOf returning -1 shows the plain text tab is the one removed.
        EXPECT_EQ(window.ui()->exportOptionTabViewOutlet->count(), 4);
        EXPECT_EQ(window.ui()->exportOptionTabViewOutlet->indexOf(window.ui()->plainTextOptionsTab), -1);
    }
    {
        AppDelegate window;
        // The default setup names the About item and also drops the plain text tab.
        window.SetupApplicationControls();
        EXPECT_EQ(window.ui()->aboutMenuItemOutlet->text(), QStringLiteral("About Pictavo"));
        EXPECT_EQ(window.ui()->exportOptionTabViewOutlet->indexOf(window.ui()->plainTextOptionsTab), -1);
    }
}

// Both commands must hide the window; each gets a fresh window.
TEST(AppWindowTest, QuitAndCloseWindowEndTheWindow) {
    for (const char* command : {"quitMenuItemOutlet", "closeWindowMenuItem"}) {
        AppDelegate window;
        window.show();
        window.findChild<QAction*>(QLatin1String(command))->trigger();
        EXPECT_FALSE(window.isVisible()) << command;
    }
}
