// The progress sheet of an export: what each reported status shows, Escape and Cancel, and the completion
// alert's open button after a one-file run.
#include "FileKinds.h"
#include "MainThread.h"
#include "TextFormatting.h"
#include "test_export_support.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace {

// A snapshot of the progress sheet. Defaulted equality lets whole vectors of snapshots be compared
// at once.
struct SheetState {
    QString text;
    int value = 0;
    int maximum = 0;
    bool visible = false;
    bool operator==(const SheetState&) const = default;
};

// googletest prints failing SheetState values through this.
void PrintTo(const SheetState& s, std::ostream* os) {
    *os << "{\"" << s.text.toStdString() << "\", " << s.value << "/" << s.maximum << (s.visible ? ", shown}" : "}");
}

// The conversion function calls this from the engine's side, so the widget reads are done through
// RunOnMainThread.
SheetState ReadSheet(AppDelegate& window) {
    SheetState state;
    RunOnMainThread([&] {
        QDialog* sheet = window.exportProgressSheet();
        state.text = sheet->findChild<QLabel*>(QStringLiteral("conversionFileNumberStaticText"))->text();
        auto* bar = sheet->findChild<QProgressBar*>(QStringLiteral("conversionProgressIndicator"));
        state.value = bar->value();
        state.maximum = bar->maximum();
        state.visible = sheet->isVisible();
    });
    return state;
}

// Fills the translated text's two places with the index and the count.
QString Count(const char* key, int index, int count) {
    return FormatText(qtTrId(key), {QString::number(index), QString::number(count)});
}

}  // namespace

TEST_F(ExportWindowTest, MergedRunShowsCountsThenSavingAndFillsTheBar) {
    std::vector<SheetState> seen;
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        seen.push_back(ReadSheet(*window));
        // Each status is reported and then the sheet is read, so seen holds one state at the start
        // plus one per report.
        for (int status : {3, 3, 6, 7, 9, -1}) {
            ReportProgress(options->progressCallback, status);
            seen.push_back(ReadSheet(*window));
        }
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    ui->mergeFilesToSinglePDF->setChecked(true);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("merged.pdf"))));
    ASSERT_TRUE(WaitForRunEnd());

    const QString saving = qtTrId("Saving");
    // Two files give a maximum of 4. The bar stands at 1 when started, each status 3 adds one (2,
    // then 3), and the end sets 4.
    const std::vector<SheetState> expected = {
        {Count("ExportingMany", 0, 2), 1, 4, true},  // started
        {Count("ExportingMany", 1, 2), 2, 4, true},
        {Count("ExportingMany", 2, 2), 3, 4, true},
        {saving, seen.size() > 3 ? seen[3].value : 0, 0, true},  // busy: no maximum
        {saving, 3, 4, true},                                    // the value from before the save is back
        {saving, 3, 4, true},                                    // 9 and -1 change nothing
        {saving, 3, 4, true},
    };
    EXPECT_EQ(seen, expected);
    // Status 5 after the engine: the bar stands at its maximum, and the sheet is gone.
    const SheetState end = ReadSheet(*window);
    EXPECT_EQ(end.value, 4);
    EXPECT_FALSE(end.visible);
    // The index stops at 2 because status 3 was reported twice.
    EXPECT_EQ(window->fileProcessingIndex(), 2);
    EXPECT_EQ(window->numOfFilesForConversion(), 2);
}

TEST_F(ExportWindowTest, OneEntryUsesTheSingleFileTextAndItsAlertOpensThePDF) {
    std::vector<SheetState> seen;
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        seen.push_back(ReadSheet(*window));
        ReportProgress(options->progressCallback, 3);
        seen.push_back(ReadSheet(*window));
        return true;
    });
    AddEntry(Path(QStringLiteral("only.txt")), kSourceFileTypeDocument);
    UrlRecorder opened;
    // Answer 0 picks the alert's open button.
    answer = [](const AlertRequest&) { return qint64(0); };
    window->ExportAll(nullptr);
    // The name is given without an extension, and the opened file has .pdf added.
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("only"))));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(seen.size(), 2u);
    // One file gives a maximum of 3: 1 when started, 2 after the file's status 3.
    EXPECT_EQ(seen[0], (SheetState{Count("ExportingOne", 0, 1), 1, 3, true}));
    EXPECT_EQ(seen[1], (SheetState{Count("ExportingOne", 1, 1), 2, 3, true}));
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].alternateButton, qtTrId("OpenPDFFileTitle"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(Path(QStringLiteral("only.pdf"))));

    // Answered with OK, nothing is opened.
    answer = [](const AlertRequest&) { return qint64(1); };
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Path(QStringLiteral("again"))));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST_F(ExportWindowTest, EscapeOnTheSheetCancelsWithoutClosingIt) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> release{false};
    // The engine blocks until released, so the sheet stays up while keys and clicks reach it.
    // waiting tells the test the engine has begun.
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions*) {
        waiting = true;
        while (!release.load()) QThread::msleep(1);
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Folder()));
    // Events keep being served while waiting, so the sheet can be shown before Escape is sent.
    ASSERT_TRUE(ServeEventsUntil([&] { return waiting.load(); }));
    QDialog* sheet = window->exportProgressSheet();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(window->isConversionCancelled());
    EXPECT_TRUE(sheet->isVisible());
    // Cancel pressed twice keeps the flag and changes nothing else.
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("progressCancelOutlet"));
    cancel->click();
    cancel->click();
    EXPECT_TRUE(window->isConversionCancelled());
    EXPECT_TRUE(sheet->isVisible());
    // Only after release does the run end, closing the sheet and clearing the cancel flag.
    release = true;
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(window->isConversionCancelled());
    // The one alert says the run was cancelled before any file was begun.
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionCancelledMsg"));
    EXPECT_EQ(Alerts()[0].message, qtTrId("ConversionCancelledMergedMsg"));
}

TEST_F(ExportWindowTest, ReportsArriveWhileTheWindowKeepsRunning) {
    int ticks = 0;
    // The ticker runs on the main thread. Its count stays 0 if that thread is blocked for the
    // whole run.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    std::atomic<int> ticksSeenByEngine{-1};
    window->setConvertAllToPDFFunction([&](const AllToPDFConversionOptions* options) {
        // Reports are spread over about 40 ms, giving the 1 ms ticker time to fire.
        for (int i = 0; i < 20; ++i) {
            ReportProgress(options->progressCallback, 3);
            QThread::msleep(2);
        }
        // ticks is read on the main thread, where it is written, and handed back through an
        // atomic.
        RunOnMainThread([&] { ticksSeenByEngine = ticks; });
        return false;
    });
    AddEntry(Path(QStringLiteral("a.png")), kSourceFileTypeImage);
    AddEntry(Path(QStringLiteral("b.png")), kSourceFileTypeImage);
    window->ExportAll(nullptr);
    ASSERT_TRUE(AnswerExportPanel(*window, Folder()));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ticksSeenByEngine.load(), 0);
    // Each of the 20 status-3 reports advanced the index, even past the two entries.
    EXPECT_EQ(window->fileProcessingIndex(), 20);
}
