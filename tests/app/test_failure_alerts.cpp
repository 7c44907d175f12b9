// The alerts that say what could not be done and why: the end of an export (each failed file with its
// reason, the merged PDF's own failure by its path) and the end of an addition (each file that could not be
// listed with its reason). A few lines sit in the message; more go to a details area under a summary.
#include "AlertControl.h"
#include "FailureListAlert.h"
#include "SourceEntryBuilder.h"
#include "TestSupport.h"
#include "test_export_support.h"

#include <QImage>
#include <QMetaObject>
#include <QPlainTextEdit>

#include <unistd.h>

using namespace testsupport;

namespace {

// The text of an alert's details area, read on the main thread (the hook runs on the asking thread); empty
// when the alert has none.
QString DetailsText(const AlertRequest& request) {
    auto* details = qobject_cast<QPlainTextEdit*>(request.accessoryView);
    if (details == nullptr || details->objectName() != QLatin1String("failureDetails")) return {};
    QString text;
    QMetaObject::invokeMethod(
        details, [&] { text = details->toPlainText(); },
        QThread::currentThread() == details->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return text;
}

void WritePNG(const QString& path) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "PNG"));
}

}  // namespace

class FailureAlertTest : public ExportWindowTest {
protected:
    void SetUp() override {
        ExportWindowTest::SetUp();
        answer = [this](const AlertRequest& request) {
            std::lock_guard lock(mutex);
            details << DetailsText(request);
            return qint64(1);
        };
    }
    // Runs an export whose engine reports these failures and answers NO.
    void ExportFailing(ConversionFailures failures, bool merge) {
        window->setConvertAllToPDFFunction([failures](const AllToPDFConversionOptions* options) {
            *options->failures = failures;
            return false;
        });
        for (const char* name : {"a.png", "b.png", "c.txt", "d.pdf", "e.html"})
            AddEntry(Path(QString::fromLatin1(name)), kSourceFileTypeImage);
        ui->mergeFilesToSinglePDF->setChecked(merge);
        window->ExportAll(nullptr);
        ASSERT_TRUE(AnswerExportPanel(*window, merge ? Path(QStringLiteral("all.pdf")) : Folder()));
        ASSERT_TRUE(WaitForRunEnd());
    }
    // Adds files as the file manager hands them over and waits for the batch to end.
    void Add(const QStringList& paths) {
        window->applicationOpenFiles(paths);
        ASSERT_TRUE(ServeEventsUntil([this] { return !window->isAddingFiles(); }));
    }
    QStringList Details() {
        std::lock_guard lock(mutex);
        return details;
    }
    QStringList details;  // guarded by mutex: each alert's details text
};

TEST_F(FailureAlertTest, TheMergedPDFThatCouldNotBeWrittenIsNamedWithItsReason) {
    const QString target = Path(QStringLiteral("all.pdf"));
    ExportFailing({{1, Path(QStringLiteral("b.png")), QStringLiteral("JPEG with 12-bit samples is not supported")},
                   {-1, target, QStringLiteral("cannot write %1: Permission denied").arg(target)}},
                  true);
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionWriteFailedMsg"));
    // The run's own failure first: it is why there is no PDF at all.
    EXPECT_EQ(Alerts()[0].message,
              target + QStringLiteral(": cannot write ") + target + QStringLiteral(": Permission denied\n") +
                  Path(QStringLiteral("b.png")) + QStringLiteral(": JPEG with 12-bit samples is not supported"));
    EXPECT_EQ(Alerts()[0].accessoryView, nullptr);
}

TEST_F(FailureAlertTest, ManyFailuresAreSummedUpWithEveryPathAndReasonInTheDetails) {
    ConversionFailures failures;
    QStringList lines;
    for (const char* name : {"a.png", "b.png", "c.txt", "d.pdf", "e.html"}) {
        const QString path = Path(QString::fromLatin1(name));
        failures.push_back({int(failures.size()), path, QStringLiteral("no such file")});
        lines << path + QStringLiteral(": no such file");
    }
    ExportFailing(failures, false);
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("ConversionFailedMsg"));
    EXPECT_EQ(Alerts()[0].message, QStringLiteral("5 files could not be converted to PDF:"));
    EXPECT_EQ(Details(), QStringList{lines.join(QLatin1Char('\n'))});
    // The details area is the window's only while the alert is shown.
    EXPECT_TRUE(ServeEventsUntil([this] { return window->findChild<QPlainTextEdit*>(QStringLiteral("failureDetails")) == nullptr; }));
}

TEST_F(FailureAlertTest, FilesThatCannotBeAddedAreReportedTogetherAfterTheAddition) {
    const QString folder = Path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WritePNG(Path(QStringLiteral("good.png")));
    WritePNG(folder + QStringLiteral("/inside.png"));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("empty.pdf")), QByteArray()));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("notes.xyz")), "not a kind Pagloom converts"));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("fake.pdf")), "plain text under a PDF's name"));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/broken.png"), QByteArray(300, '\x11')));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/other.xyz"), "a file of another kind inside a folder"));

    Add({Path(QStringLiteral("good.png")), Path(QStringLiteral("gone.jpg")), Path(QStringLiteral("empty.pdf")),
         Path(QStringLiteral("notes.xyz")), Path(QStringLiteral("fake.pdf")), folder});
    QStringList listed;
    for (const SourceFileEntry& entry : window->imageArray()) listed << entry.filePath.fileName();
    EXPECT_EQ(listed, (QStringList{"good.png", "inside.png"}));

    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].title, qtTrId("AddFilesFailedMsg"));
    EXPECT_EQ(Alerts()[0].message, QStringLiteral("5 files could not be added:"));
    ASSERT_EQ(Details().size(), 1);
    const QStringList lines = Details()[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << Details()[0].toStdString();
    // In the order they were met, full paths; a file of another kind inside a folder is no failure.
    EXPECT_EQ(lines[0], Path(QStringLiteral("gone.jpg")) + QStringLiteral(": no such file"));
    EXPECT_EQ(lines[1], Path(QStringLiteral("empty.pdf")) + QStringLiteral(": empty file"));
    EXPECT_EQ(lines[2], Path(QStringLiteral("notes.xyz")) + QStringLiteral(": not a file type Pagloom converts"));
    EXPECT_TRUE(lines[3].startsWith(Path(QStringLiteral("fake.pdf")) + QStringLiteral(": "))) << lines[3].toStdString();
    EXPECT_GT(lines[3].size(), Path(QStringLiteral("fake.pdf")).size() + 2);
    EXPECT_TRUE(lines[4].startsWith(folder + QStringLiteral("/broken.png: "))) << lines[4].toStdString();
}

TEST_F(FailureAlertTest, AFewRefusedFilesAreListedInTheMessageAndAGoodAdditionSaysNothing) {
    WritePNG(Path(QStringLiteral("good.png")));
    Add({Path(QStringLiteral("good.png"))});
    EXPECT_TRUE(Alerts().isEmpty());

    Add({Path(QStringLiteral("gone.jpg"))});
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_EQ(Alerts()[0].message, Path(QStringLiteral("gone.jpg")) + QStringLiteral(": no such file"));
    EXPECT_EQ(Alerts()[0].accessoryView, nullptr);
}

TEST(SourceRefusalTest, EachRefusalSaysWhetherAndWhyTheFileWasLeftOut) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    WritePNG(path("good.png"));
    ASSERT_TRUE(WriteFile(path("empty.pdf"), QByteArray()));
    ASSERT_TRUE(WriteFile(path("empty.xyz"), QByteArray()));
    ASSERT_TRUE(WriteFile(path("notes.xyz"), "text"));
    ASSERT_TRUE(WriteFile(path("fake.pdf"), "text"));
    ASSERT_TRUE(WriteFile(path("broken.jpg"), QByteArray(100, '\x01')));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_TRUE(WriteFile(path("locked.txt"), "text"));
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked.txt")).constData(), 0), 0);

    const struct {
        const char* name;
        SourceFileRefusal::Kind kind;
        const char* reason;  // the reason, or a beginning of it ending in ": "
    } cases[] = {
        {"good.png", SourceFileRefusal::None, ""},
        {"gone.png", SourceFileRefusal::Problem, "no such file"},
        {"empty.pdf", SourceFileRefusal::Problem, "empty file"},
        {"empty.xyz", SourceFileRefusal::Unsupported, "empty file"},
        {"notes.xyz", SourceFileRefusal::Unsupported, "not a file type Pagloom converts"},
        {"folder", SourceFileRefusal::Unsupported, "not a regular file"},
        {"fake.pdf", SourceFileRefusal::Problem, ""},
        {"broken.jpg", SourceFileRefusal::Problem, ""},
        // Root reads any file: the case shows only for other users.
        {"locked.txt", geteuid() == 0 ? SourceFileRefusal::None : SourceFileRefusal::Problem,
         geteuid() == 0 ? "" : "cannot be read: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordBatchState state;
        SourceFileRefusal refusal;
        const std::optional<SourceFileEntry> entry =
            MakeSourceFileEntry(QUrl::fromLocalFile(path(c.name)), state, PasswordAsker(), SourceClassifier(), &refusal);
        EXPECT_EQ(entry.has_value(), c.kind == SourceFileRefusal::None);
        EXPECT_EQ(refusal.kind, c.kind);
        if (c.kind == SourceFileRefusal::None) EXPECT_TRUE(refusal.reason.isEmpty());
        else if (*c.reason) EXPECT_EQ(refusal.reason, QString::fromLatin1(c.reason));
        else EXPECT_FALSE(refusal.reason.isEmpty());
    }
}
