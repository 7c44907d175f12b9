// The per-file export of PDF entries through ConvertAllToPDF: record guards, progress and cancel, output
// names, rotation, unlocking, the unchanged-copy fallback and protection of the outputs.

#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ConversionOptions.h"
#include "EngineFixtures.h"
#include "TestSupport.h"

using namespace enginetest;
using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunOffMainThread;

namespace {

// Each test gets fresh `in` and `out` folders. The destination is the `out` folder itself, and
// saveAsSinglePDF is left unset, so each entry gives its own file named after its source.
class ExportEachTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        in = m_dir.filePath(QStringLiteral("in"));
        out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(in));
        ASSERT_TRUE(QDir().mkpath(out));
    }

    QString input(const QString& name) const { return in + u'/' + name; }
    QString output(const QString& name) const { return out + u'/' + name; }

    // Runs a per-file export of the entries into `out` on a worker thread.
    bool Export(const QList<SourceEntryMap>& entries, const PDFWriteOptions* writeOptions = nullptr,
                int cancelAfter = 0) {
        // A fresh receiver and a cleared failure list are made on every call, so cases within one
        // test don't share reports.
        receiver = std::make_unique<RecordingReceiver>(cancelAfter);
        failures.clear();
        AllToPDFConversionOptions options;
        options.sourceURLs = &entries;
        options.destinationURL = QUrl::fromLocalFile(out);
        options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
        options.pdfWriteOptions = writeOptions;
        options.failures = &failures;
        bool result = false;
        RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
        return result;
    }

    QTemporaryDir m_dir;
    QString in, out;
    std::unique_ptr<RecordingReceiver> receiver;
    ConversionFailures failures;

    // Returns each failure's entry index in recorded order. For example, {0, 1, 2} when three
    // entries of unknown kinds all fail.
    std::vector<int> failedIndices() const {
        std::vector<int> indices;
        for (const ConversionFailure& failure : failures) indices.push_back(failure.index);
        return indices;
    }
};

TEST_F(ExportEachTest, MissingRecordPartsAnswerNoWithoutReportsOrFiles) {
    // One receiver is shared by all three cases and checked once at the end. No case may report,
    // ask about cancelling or write a file.
    RecordingReceiver rec;
    // An entry with only its kind, enough to reach the checks of the record itself.
    const QList<SourceEntryMap> entries{{{kSourceFileTypeKey, 3}}};
    struct Case {
        const char* name;
        bool nullRecord, nullSources, emptyDestination;
    } cases[] = {
        {"null record", true, false, false},
        {"no source list", false, true, false},
        {"no destination", false, false, true},
    };
    for (const Case& c : cases) {
        AllToPDFConversionOptions options;
        options.sourceURLs = c.nullSources ? nullptr : &entries;
        options.destinationURL = c.emptyDestination ? QUrl() : QUrl::fromLocalFile(out);
        options.progressCallback = {&rec, &ProgressReceiver::reportProgress};
        bool result = true;
        RunOffMainThread([&] { result = ConvertAllToPDF(c.nullRecord ? nullptr : &options); });
        EXPECT_FALSE(result) << c.name;
    }
    EXPECT_TRUE(rec.reports().isEmpty());
    EXPECT_EQ(rec.cancelQueries(), 0);
    EXPECT_TRUE(ListFolder(out).isEmpty());
}

TEST_F(ExportEachTest, CalledOnTheMainThreadAnswersNo) {
    // Reports wait for the main thread, so a run there would wait for itself.
    ASSERT_TRUE(WritePDF(input("a.pdf"), 1));
    const QList<SourceEntryMap> entries{MakeEntry(3, input("a.pdf"))};
    AllToPDFConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(out);
    // Called directly on the test's own thread, with no worker thread. The call must answer false
    // and write nothing.
    EXPECT_FALSE(ConvertAllToPDF(&options));
    EXPECT_TRUE(ListFolder(out).isEmpty());
}

TEST_F(ExportEachTest, EmptyListSucceedsWithoutReports) {
    // Unlike a merged run, an empty list succeeds here.
    EXPECT_TRUE(Export({}));
    EXPECT_TRUE(receiver->reports().isEmpty());
    EXPECT_TRUE(ListFolder(out).isEmpty());
}

TEST_F(ExportEachTest, EveryEntryIsReportedAndAnyFailureMakesTheRunFail) {
    ASSERT_TRUE(WritePDF(input("good.pdf"), 2));
    ASSERT_TRUE(testsupport::WriteFile(input("garbage.pdf"), "this is not a PDF\n"));
    struct Case {
        const char* name;
        QList<SourceEntryMap> entries;
        bool result;
        std::vector<int> failed;
        QStringList outputs;
    } cases[] = {
        {"two good", {MakeEntry(3, input("good.pdf")), MakeEntry(3, input("good.pdf"))}, true, {}, {"good 1.pdf", "good.pdf"}},
        {"bad then good", {MakeEntry(3, input("garbage.pdf")), MakeEntry(3, input("good.pdf"))}, false, {0}, {"good.pdf"}},
        {"good then bad", {MakeEntry(3, input("good.pdf")), MakeEntry(3, input("garbage.pdf"))}, false, {1}, {"good.pdf"}},
        {"unknown kinds", {MakeEntry(0, input("good.pdf")), MakeEntry(5, input("good.pdf")), {{kSourceFilePathKey, QUrl::fromLocalFile(input("good.pdf"))}}},
         false, {0, 1, 2}, {}},
        {"missing file", {MakeEntry(3, input("gone.pdf")), MakeEntry(3, input("good.pdf"))}, false, {0}, {"good.pdf"}},
    };
    for (const Case& c : cases) {
        // The `out` folder is emptied before each case, so outputs from earlier cases don't count.
        for (const QString& name : ListFolder(out)) QFile::remove(output(name));
        EXPECT_EQ(Export(c.entries), c.result) << c.name;
        // Every entry gives one NextFile report and one cancel query, including the entries that
        // fail.
        EXPECT_EQ(receiver->reports(), QList<int>(c.entries.size(), ProgressStatusNextFile)) << c.name;
        EXPECT_EQ(receiver->cancelQueries(), c.entries.size()) << c.name;
        EXPECT_EQ(failedIndices(), c.failed) << c.name;
        // The same source twice gives good.pdf and "good 1.pdf". Kinds 0 and 5, and an entry
        // without a kind, write nothing.
        EXPECT_EQ(ListFolder(out), c.outputs) << c.name;
    }
}

TEST_F(ExportEachTest, OutputNamesNeverOverwriteExistingFiles) {
    QDir().mkpath(input("x"));
    ASSERT_TRUE(WritePDF(input("report.pdf"), 1));
    ASSERT_TRUE(WritePDF(input("x/report.pdf"), 2));
    ASSERT_TRUE(WritePDF(input("report.final.pdf"), 1));
    const QByteArray existing = "an older report\n";
    // An old report.pdf is already in `out`, so the first report.pdf source has to take another
    // name.
    ASSERT_TRUE(testsupport::WriteFile(output("report.pdf"), existing));

    EXPECT_TRUE(Export({MakeEntry(3, input("report.pdf")), MakeEntry(3, input("x/report.pdf")),
                        MakeEntry(3, input("report.final.pdf"))}));
    // A number is put before the extension and raised until the name is free: report 1, then
    // report 2. report.final.pdf keeps its full base name. The 2-page check shows that
    // x/report.pdf got "report 2.pdf".
    EXPECT_EQ(ListFolder(out), (QStringList{"report 1.pdf", "report 2.pdf", "report.final.pdf", "report.pdf"}));
    EXPECT_EQ(ReadFile(output("report.pdf")), existing);
    EXPECT_EQ(PdfInfoField(output("report 2.pdf"), "Pages"), "2");
}

TEST_F(ExportEachTest, AngleTurnsEveryPageByQuarterTurnsOnly) {
    // Pages: own /Rotate 0, own /Rotate 270, and 90 inherited from the page tree.
    ASSERT_TRUE(WritePDF(input("rots.pdf"), 3, {0, 270}, 90));
    struct Case {
        QVariant angle;
        QList<int> expected;
    } cases[] = {
        {90, {90, 0, 180}},   {-90, {270, 180, 0}}, {180, {180, 90, 270}}, {270, {270, 180, 0}},
        {-270, {90, 0, 180}}, {0, {0, 270, 90}},    {360, {0, 270, 90}},   {300, {0, 270, 90}},
        {45, {0, 270, 90}},   {QVariant(), {0, 270, 90}},
    };
    for (const Case& c : cases) {
        for (const QString& name : ListFolder(out)) QFile::remove(output(name));
        EXPECT_TRUE(Export({MakeEntry(3, input("rots.pdf"), c.angle)})) << c.angle.toString().toStdString();
        EXPECT_EQ(PageRotations(output("rots.pdf")), c.expected) << c.angle.toString().toStdString();
    }
}

TEST_F(ExportEachTest, ProtectedSources) {
    ASSERT_TRUE(WritePDF(input("plain.pdf"), 2));
    // From plain.pdf's 2 pages, the case sources are made: AES-256 and RC4 copies with
    // user1/owner1, and two copies that open without a password, one barring printing and one
    // allowing it. A blank pageless file is also made.
    ASSERT_TRUE(EncryptPDF(input("plain.pdf"), input("user.pdf"), "user1", "owner1", 256));
    ASSERT_TRUE(EncryptPDF(input("plain.pdf"), input("rc4.pdf"), "user1", "owner1", 128, {"--use-aes=n"}));
    ASSERT_TRUE(EncryptPDF(input("plain.pdf"), input("noprint.pdf"), "", "owner1", 128,
                           {"--use-aes=y", "--print=none", "--extract=n"}));
    ASSERT_TRUE(EncryptPDF(input("plain.pdf"), input("printable.pdf"), "", "owner1", 128,
                           {"--use-aes=y", "--print=full", "--extract=n"}));
    ASSERT_EQ(testsupport::RunTool("qpdf", {"--empty", input("empty.pdf")}).exitCode, 0);

    PDFWriteOptions protect;
    protect.UserPassword = QStringLiteral("open1");
    protect.OwnerPassword = QStringLiteral("open1");

    PDFWriteOptions titled;
    // A title alone, without any password, still counts as a change to the document.
    titled.Title = QStringLiteral("A new title");

    enum Expect { Rewritten, CopiedUnchanged, Failed };
    struct Case {
        const char* file;
        QString password;
        const PDFWriteOptions* writeOptions;
        int angle;
        Expect expect;
        QString reason;  // of a failed entry; empty: any reason
    } cases[] = {
        {"user.pdf", "user1", nullptr, 90, Rewritten, {}},
        {"user.pdf", "owner1", nullptr, 90, Rewritten, {}},
        {"rc4.pdf", "user1", nullptr, 90, Rewritten, {}},
        {"printable.pdf", "", nullptr, 90, Rewritten, {}},
        {"noprint.pdf", "owner1", nullptr, 90, Rewritten, {}},
        // A locked document is copied as it is only when the entry asks for no change at all.
        {"user.pdf", "wrong", nullptr, 0, CopiedUnchanged, {}},
        {"user.pdf", QString(), nullptr, 0, CopiedUnchanged, {}},
        {"user.pdf", "wrong", nullptr, 90, Failed, "wrong password"},
        {"user.pdf", QString(), nullptr, 270, Failed, "a password is needed"},
        {"user.pdf", QString(), &titled, 0, Failed, "a password is needed"},
        {"noprint.pdf", "", nullptr, 0, CopiedUnchanged, {}},
        {"noprint.pdf", "", nullptr, 90, Failed, "the document does not permit printing"},
        // A document without pages would give an output that readers refuse.
        {"empty.pdf", "", nullptr, 0, Failed, "the document has no pages"},
        // A run that protects its outputs never leaves an unprotected or foreign-protected copy.
        {"user.pdf", "wrong", &protect, 0, Failed, "wrong password"},
        {"noprint.pdf", "", &protect, 0, Failed, "the document does not permit printing"},
        {"empty.pdf", "", &protect, 0, Failed, "the document has no pages"},
        {"user.pdf", "user1", &protect, 90, Rewritten, {}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.file) + " / " + c.password.toStdString() + " / " +
                                 std::to_string(c.angle) + (c.writeOptions ? " / with write options" : "");
        for (const QString& f : ListFolder(out)) QFile::remove(output(f));
        // Each case exports a single entry with its own angle and password.
        const bool result = Export({MakeEntry(3, input(c.file), c.angle, c.password)}, c.writeOptions);
        EXPECT_EQ(result, c.expect != Failed) << name;
        const QString written = output(QString::fromLatin1(c.file));
        switch (c.expect) {
        case Rewritten:
            // A rewritten output gives status 0 when write options were given and 2 when none
            // were.
            EXPECT_EQ(IsEncryptedStatus(written), c.writeOptions ? 0 : 2) << name;
            // Both pages must carry the entry's angle, because plain.pdf's pages start at 0.
            EXPECT_EQ(PageRotations(written, c.writeOptions ? c.writeOptions->UserPassword : QString()),
                      (QList<int>{c.angle, c.angle}))
                << name;
            break;
        case CopiedUnchanged:
            // The copy must match the source byte for byte, encryption included.
            EXPECT_EQ(ReadFile(written), ReadFile(input(c.file))) << name;
            break;
        case Failed:
            EXPECT_TRUE(ListFolder(out).isEmpty()) << name;
            ASSERT_EQ(failures.size(), 1u) << name;
            // The reason is compared only when the case names one.
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(failures[0].reason, c.reason) << name;
            }
            break;
        }
        EXPECT_EQ(ListFolder(out).size(), c.expect == Failed ? 0 : 1) << name;
    }
}

TEST_F(ExportEachTest, UnreadableSourcesGiveNoOutput) {
    // The four sources cannot be read: a header with nothing after it, a zero-byte file, a folder
    // with a .pdf name, and a path that does not exist.
    ASSERT_TRUE(testsupport::WriteFile(input("garbage.pdf"), "%PDF-1.4 but nothing else\n"));
    ASSERT_TRUE(testsupport::WriteFile(input("zero.pdf"), ""));
    ASSERT_TRUE(QDir().mkpath(input("folder.pdf")));
    for (const char* name : {"garbage.pdf", "zero.pdf", "folder.pdf", "missing.pdf"}) {
        EXPECT_FALSE(Export({MakeEntry(3, input(name))})) << name;
        EXPECT_TRUE(ListFolder(out).isEmpty()) << name;
    }
}

TEST_F(ExportEachTest, MetadataAndProtectionReachTheOutput) {
    ASSERT_TRUE(WritePDF(input("a.pdf"), 1));
    PDFWriteOptions options;
    options.Title = QStringLiteral("Prüfung – 日本");
    options.Author = QStringLiteral("Ada");
    options.Subject = QStringLiteral("Tests");
    options.Keywords = QStringLiteral("one two");
    options.OwnerPassword = QStringLiteral("r1");
    options.UserPassword = QStringLiteral("o1");
    options.AllowsPrinting = false;
    options.AllowsCopying = false;
    ASSERT_TRUE(Export({MakeEntry(3, input("a.pdf"))}, &options));
    const QString written = output("a.pdf");
    // Exit code 0 means a password is needed to open the output.
    EXPECT_EQ(testsupport::RunTool("qpdf", {"--requires-password", written}).exitCode, 0);
    // Each field is read back with the user password o1.
    EXPECT_EQ(PdfInfoField(written, "Title", "o1"), options.Title);
    EXPECT_EQ(PdfInfoField(written, "Author", "o1"), options.Author);
    EXPECT_EQ(PdfInfoField(written, "Subject", "o1"), options.Subject);
    EXPECT_EQ(PdfInfoField(written, "Keywords", "o1"), options.Keywords);
    const QString encryption = PdfInfoField(written, "Encrypted", "o1");
    // pdfinfo's Encrypted line must show both restrictions and the AES cipher.
    EXPECT_TRUE(encryption.contains("print:no")) << encryption.toStdString();
    EXPECT_TRUE(encryption.contains("copy:no")) << encryption.toStdString();
    EXPECT_TRUE(encryption.contains("AES")) << encryption.toStdString();
}

TEST_F(ExportEachTest, CancelFinishesTheEntryUnderWayAndStops) {
    ASSERT_TRUE(WritePDF(input("a.pdf"), 1));
    ASSERT_TRUE(WritePDF(input("b.pdf"), 1));
    ASSERT_TRUE(WritePDF(input("c.pdf"), 1));
    const QList<SourceEntryMap> entries{MakeEntry(3, input("a.pdf")), MakeEntry(3, input("b.pdf")), MakeEntry(3, input("c.pdf"))};
    // The receiver cancels at its second query. Entries a and b are still written, and c is never
    // started.
    EXPECT_FALSE(Export(entries, nullptr, 2));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3}));
    EXPECT_EQ(ListFolder(out), (QStringList{"a.pdf", "b.pdf"}));
    // A cancelled run answers false but records no failure.
    EXPECT_TRUE(failures.empty());
}

TEST_F(ExportEachTest, ReceiverWithoutSelectorCanStillCancel) {
    ASSERT_TRUE(WritePDF(input("a.pdf"), 1));
    RecordingReceiver rec(1);
    const QList<SourceEntryMap> entries{MakeEntry(3, input("a.pdf")), MakeEntry(3, input("a.pdf"))};
    AllToPDFConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(out);
    // With no selector, nothing can be reported. The receiver is still asked about cancelling, and
    // it stops the run after the first entry.
    options.progressCallback = {&rec, nullptr};
    bool result = true;
    RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(rec.reports().isEmpty());
    EXPECT_EQ(ListFolder(out), QStringList{"a.pdf"});
}

}  // namespace

namespace {

// Text documents are printed on the run's page with its protection; one that no reader opens fails alone.
TEST_F(ExportEachTest, TextDocumentsArePrintedOnTheRunsPageWithItsProtection) {
    ASSERT_TRUE(testsupport::WriteFile(input("notes.txt"), "Grüße aus Köln\nsecond line\n"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("text/sample.doc")), input("memo.doc")));
    // It starts with the zip signature but is not a zip archive, so no reader opens it.
    ASSERT_TRUE(testsupport::WriteFile(input("broken.docx"), "PK\x03\x04 not really a zip"));
    const QList<SourceEntryMap> entries{MakeEntry(2, input("notes.txt")), MakeEntry(2, input("broken.docx")),
                                         MakeEntry(2, input("memo.doc"))};
    PDFWriteOptions protection;
    protection.Title = QStringLiteral("Notes");
    protection.UserPassword = QStringLiteral("open");
    receiver = std::make_unique<RecordingReceiver>(0);
    failures.clear();
    AllToPDFConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(out);
    // A4 in points. Orientation 1 turns it to landscape.
    options.pageWidth = 595.28;
    options.pageHeight = 841.89;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 36;
    options.orientation = 1;
    options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
    options.pdfWriteOptions = &protection;
    options.failures = &failures;
    bool result = true;
    RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
    EXPECT_FALSE(result);
    // Only the broken document fails. The text file and the Word document on either side are still
    // written.
    EXPECT_EQ(failedIndices(), std::vector<int>{1});
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3}));
    EXPECT_EQ(ListFolder(out), (QStringList{"memo.pdf", "notes.pdf"}));
    // A4 turned to landscape, written exactly.
    EXPECT_TRUE(PdfInfoField(output("notes.pdf"), "Page size", "open").startsWith("841.89 x 595.28"));
    EXPECT_EQ(PdfInfoField(output("notes.pdf"), "Title", "open"), "Notes");
    // 0 is the status that protected outputs give in ProtectedSources, so memo.pdf carries the
    // run's protection too.
    EXPECT_EQ(IsEncryptedStatus(output("memo.pdf")), 0);
    const testsupport::ToolResult text = testsupport::RunTool("pdftotext", {"-upw", "open", output("notes.pdf"), "-"});
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(QStringLiteral("Grüße aus Köln")));
    // The Word document must give extractable text, not blank pages.
    EXPECT_FALSE(testsupport::RunTool("pdftotext", {"-upw", "open", output("memo.pdf"), "-"}).out.trimmed().isEmpty());
}

}  // namespace

namespace {

// Image entries give one PDF each, a page per representation; a file that is no image gives nothing.
TEST_F(ExportEachTest, ImagesBecomeOnePDFEachWithAPagePerRepresentation) {
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(input("photo.png")));
    // The same blue picture is saved as PNG and as ICO. fake.jpg holds text only.
    ASSERT_TRUE(picture.save(input("icon.ico")));
    ASSERT_TRUE(testsupport::WriteFile(input("fake.jpg"), "no picture here"));
    const QList<SourceEntryMap> entries{MakeEntry(1, input("photo.png"), 90), MakeEntry(1, input("fake.jpg")),
                                         MakeEntry(1, input("icon.ico"))};
    receiver = std::make_unique<RecordingReceiver>(0);
    failures.clear();
    AllToPDFConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(out);
    // 4 and 1 are the JPEG and RGB codes that the engine's help lists.
    options.imageEncodingType = 4;
    options.colorModel = 1;
    options.compressionQuality = 0.9;
    options.scalePercent = 100;
    options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
    options.failures = &failures;
    bool result = true;
    RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
    // fake.jpg fails at index 1, while both real pictures are written.
    EXPECT_FALSE(result);
    EXPECT_EQ(failedIndices(), std::vector<int>{1});
    EXPECT_EQ(ListFolder(out), (QStringList{"icon.pdf", "photo.pdf"}));
    // The page takes the picture's own size (64 × 48 pixels at the 96 dpi Qt stores: 48 × 36 points), turned
    // a quarter by the entry's angle.
    EXPECT_TRUE(PdfInfoField(output("photo.pdf"), "Page size").startsWith("36 x 48"));
    // The image stored in icon.pdf is listed with JPEG encoding.
    EXPECT_TRUE(testsupport::RunTool("pdfimages", {"-list", output("icon.pdf")}).out.contains(" jpeg "));
}

}  // namespace

namespace {

// A rewritten PDF (turned, titled, protected) keeps its fillable fields and its attached files.
TEST_F(ExportEachTest, RewrittenPDFsKeepFormsAndAttachedFiles) {
    // A one-page form with the field "name" set to "Ann" and an attached notes.txt.
    ASSERT_TRUE(WriteFormPDF(input("form.pdf"), "name", "Ann", "notes.txt", "the notes\n"));
    PDFWriteOptions options;
    options.Title = QStringLiteral("Form");
    options.UserPassword = QStringLiteral("café");
    // Turning, a title and a non-ASCII user password together force a full rewrite of the source.
    ASSERT_TRUE(Export({MakeEntry(3, input("form.pdf"), 90)}, &options));
    const QString written = out + QStringLiteral("/form.pdf");
    // The rewritten file must pass qpdf's check and keep its quarter turn, its filled field and
    // its attachment.
    EXPECT_EQ(QpdfCheck(written, options.UserPassword), 0);
    EXPECT_EQ(PageRotations(written, options.UserPassword), QList<int>{90});
    EXPECT_EQ(ReadFormFields(written, options.UserPassword), (QList<FormField>{{"name", "Ann", 1}}));
    EXPECT_EQ(ReadAttachment(written, "notes.txt", options.UserPassword), "the notes\n");
}

}  // namespace
