// What pagloom-engine says when things go wrong: one "failed: PATH: REASON" line per failure with a reason
// that names the actual fault (a destination that cannot be written blames the destination), exit 2 with the
// offending key for a job that cannot be right, and nothing at all on stderr when a job succeeds.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "TestSupport.h"

using namespace enginetest;

namespace {

// The smallest JPEG header with 12-bit samples (SOF1, precision 12) and a scan: libjpeg-turbo built for 8-bit
// samples refuses it while reading the header.
QByteArray TwelveBitJPEG() {
    return QByteArray::fromHex("ffd8"
                               "ffc1000b0c000800080101110000"  // SOF1: 12-bit, 8 x 8, one component
                               "ffda0008010100003f00"          // SOS
                               "00000000ffd9");
}

// The "failed:" lines of the harness's stderr (the web engine may add diagnostics of its own around them).
std::string FailureLines(const QString& err) {
    std::string lines;
    // SkipEmptyParts drops blank lines and the empty piece after a final newline. Only lines that
    // start with "failed: " are kept; a line with the phrase further in is ignored. Each kept line
    // is ended with "\n" again, so the result compares directly with the expected strings below.
    // If stderr has no such line, the result is an empty string.
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("failed: "))) lines += line.toStdString() + "\n";
    return lines;
}

// Every test here starts from the same inputs written in SetUp: a good image, a good PDF, a text
// file and a plain file that blocks any path beneath it. path() places every input and output
// relative to the fixture's folder, and the tests use its in, out and tmp subfolders.
class HarnessFailuresTest : public HarnessFolderTest {
protected:
    void SetUp() override {
        HarnessFolderTest::SetUp();
        // Stops here if the base SetUp already failed fatally, because the files below would then
        // be written into a folder that may not exist.
        if (HasFatalFailure()) return;
        // A small solid 24 x 16 picture that every reader accepts. It is the good image source in
        // the destination, tool and success cases.
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(path("in/photo.png")));
        // The readable PDF source. Two tests also pass it to EncryptPDF to make in/secret.pdf.
        ASSERT_TRUE(WritePDF(path("in/report.pdf"), 2));
        ASSERT_TRUE(testsupport::WriteFile(path("in/notes.txt"), "Plain words on a page.\n"));
        // A file where a folder is expected: whatever is written beneath it fails with ENOTDIR, even for root.
        ASSERT_TRUE(testsupport::WriteFile(path("in/blocker"), "a file, not a folder"));
    }

    // A ConvertAllToPDF job over entries with the page and image settings every kind of entry needs.
    QJsonObject AllToPDF(const QJsonArray& entries, const QString& destination, bool merge) const {
        // Sets saveAsSinglePDF to 1 or 0 from merge. By the callers' convention, a merged job
        // names a file as its destination and a per-file job names a folder. The page size and
        // scalePercent are always given, so the checks in MalformedJobsAreRefusedNamingTheKey
        // never refuse these jobs. Margins of 36 on a 612 x 792 page leave 540 x 720 to print.
        return {{"entry", "ConvertAllToPDF"},
                {"options", QJsonObject{{"sourceURLs", entries},
                                        {"destinationURL", destination},
                                        {"saveAsSinglePDF", merge ? 1 : 0},
                                        {"pageWidth", 612},
                                        {"pageHeight", 792},
                                        {"leftMargin", 36},
                                        {"rightMargin", 36},
                                        {"topMargin", 36},
                                        {"bottomMargin", 36},
                                        {"scalePercent", 100}}}};
    }
    // Resolves relative under the fixture and passes 0 and the password through to JobEntry. The
    // types used in this file are 1 for images, 2 for text documents, 3 for PDFs and 4 for HTML,
    // as the validation messages below confirm. A case without a password gets the empty default.
    QJsonObject Entry(int type, const QString& relative, const QString& password = {}) const {
        return JobEntry(type, path(relative), 0, password);
    }
};

// Each case runs a one-entry job on its own. Merged cases write out/all.pdf and the others write
// into out. The loop clears out after every case, so the next case's empty-folder check starts
// clean.
TEST_F(HarnessFailuresTest, EveryConversionFailureSaysWhy) {
    // The entry types say PDF and image, but these files hold text. The expected reasons therefore
    // come from reading the contents, not from the name or the type given.
    ASSERT_TRUE(testsupport::WriteFile(path("in/letter.pdf"), "Dear reader, this is no PDF.\n"));
    ASSERT_TRUE(testsupport::WriteFile(path("in/notes.png"), "plain words, no picture\n"));
    ASSERT_TRUE(testsupport::WriteFile(path("in/deep.jpg"), TwelveBitJPEG()));
    // A three-page TIFF from the test data whose second page is damaged. It is the only case
    // expected to leave output behind.
    ASSERT_TRUE(QFile::copy(testsupport::DataPath("tiff/second-page-damaged.tif"), path("in/scan.tif")));
    // Encrypted with two passwords the cases never supply. The job gives either none or "guess",
    // so the file never opens.
    ASSERT_TRUE(EncryptPDF(path("in/report.pdf"), path("in/secret.pdf"), "letmein", "boss", 256));
    // A Word 97 document: the compound file signature, then nothing a reader can use.
    ASSERT_TRUE(testsupport::WriteFile(path("in/bad.webarchive"), "not a property list"));
    // The signature followed by zeros, 512 bytes in all (8 + 504). The case expects the rejection
    // to name the byte order mark, not to say that the file is missing or empty.
    ASSERT_TRUE(testsupport::WriteFile(path("in/broken.doc"), QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0')));

    // failure holds every "failed:" line the run must print. Each job here has one entry, so that
    // is one line per case.
    const struct Case {
        const char* name;
        QJsonObject entry;
        bool merge;
        QString failure;  // its "failed:" lines
    } cases[] = {
        {"missing image", Entry(1, "in/gone.jpg"), false, "failed: " + path("in/gone.jpg") + ": no such file\n"},
        {"missing PDF", Entry(3, "in/gone.pdf"), true, "failed: " + path("in/gone.pdf") + ": no such file\n"},
        {"missing text", Entry(2, "in/gone.txt"), false, "failed: " + path("in/gone.txt") + ": no such file\n"},
        {"missing HTML", Entry(4, "in/gone.html"), true, "failed: " + path("in/gone.html") + ": no such file\n"},
        {"damaged web archive", Entry(4, "in/bad.webarchive"), false,
         "failed: " + path("in/bad.webarchive") + ": the web archive cannot be read\n"},
        {"text that is no PDF", Entry(3, "in/letter.pdf"), false,
         "failed: " + path("in/letter.pdf") + ": not a PDF document\n"},
        {"text that is no image", Entry(1, "in/notes.png"), false,
         "failed: " + path("in/notes.png") + ": not an image file of a known type\n"},
        {"12-bit JPEG", Entry(1, "in/deep.jpg"), true,
         "failed: " + path("in/deep.jpg") + ": JPEG with 12-bit samples is not supported\n"},
        {"damaged page", Entry(1, "in/scan.tif"), false,
         "failed: " + path("in/scan.tif") + ": page 2 of 3 cannot be decoded: the TIFF image data are damaged or truncated\n"},
        {"no password", Entry(3, "in/secret.pdf"), true, "failed: " + path("in/secret.pdf") + ": a password is needed\n"},
        {"wrong password", Entry(3, "in/secret.pdf", "guess"), true,
         "failed: " + path("in/secret.pdf") + ": wrong password\n"},
        {"unreadable document", Entry(2, "in/broken.doc"), false,
         "failed: " + path("in/broken.doc") + ": compound file: bad byte order mark\n"},
        {"unknown file type", Entry(9, "in/photo.png"), false,
         "failed: " + path("in/photo.png") + ": no converter takes files of type 9\n"},
    };
    for (const Case& c : cases) {
        // For a per-file case the destination is the folder out, so the damaged scan's partial
        // output lands at out/scan.pdf.
        const HarnessRun run = RunJob(AllToPDF(QJsonArray{c.entry}, path(c.merge ? "out/all.pdf" : "out"), c.merge));
        // Exit 1 means the job ran and failed. It is kept apart from 2 for a refused job and 0 for
        // success, both checked by later tests.
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // Compares only the filtered lines, because for HTML entries the web engine may print
        // other lines around them. The whole stderr is appended to the message to help diagnose a
        // mismatch.
        EXPECT_EQ(FailureLines(run.err), c.failure.toStdString()) << c.name << ": " << run.err.toStdString();
        // Without the web engine nothing else is said.
        if (c.entry.value("FileType").toInt() != 4) {
            // These are equal only when every line of stderr is a "failed:" line and none is
            // blank, since FailureLines drops both kinds.
            EXPECT_EQ(run.err.toStdString(), FailureLines(run.err)) << c.name;
        }
        // Even a single failing entry makes the whole job end with the NO verdict line on stdout.
        EXPECT_TRUE(run.out.endsWith("result NO\n")) << c.name << ": " << run.out.toStdString();
        // A failed conversion must leave no scratch file in tmp, whatever stage it reached.
        EXPECT_TRUE(testsupport::ListFolder(path("tmp")).isEmpty()) << c.name;
        // The damaged scan still gives its two good pages; nothing else leaves a file.
        const bool damaged = QString(c.name) == "damaged page";
        const QStringList written = testsupport::ListFolder(path("out"));
        EXPECT_EQ(written, damaged ? QStringList{"scan.pdf"} : QStringList{}) << c.name;
        if (damaged) {
            // PdfInfoField returns the field as text, so the page count is compared with the
            // string "2".
            EXPECT_EQ(PdfInfoField(path("out/scan.pdf"), "Pages"), "2");
        }
        // Removes only the files written, which is enough because no case is expected to create a
        // folder in out.
        for (const QString& name : written) QFile::remove(path("out/" + name));
    }
}

// The destination's failures name the destination: per file, in the entry's line; merged, in a line of its
// own. The sources are fine and are not blamed for it.
TEST_F(HarnessFailuresTest, DestinationFailuresBlameTheDestination) {
    // in/blocker is a regular file, so creating anything beneath it fails and the system reports
    // "Not a directory".
    const QString folder = path("in/blocker/out");
    // Per file, each entry's own line names the output it could not write. That output is the
    // source's base name with a .pdf extension inside the destination folder.
    HarnessRun run = RunJob(AllToPDF(QJsonArray{Entry(1, "in/photo.png"), Entry(3, "in/report.pdf")}, folder, false));
    EXPECT_EQ(run.exitCode, 1);
    // The whole stderr is compared. No entry may add a second line, and the lines come in entry
    // order.
    EXPECT_EQ(run.err.toStdString(),
              ("failed: " + path("in/photo.png") + ": cannot write " + folder + "/photo.pdf: Not a directory\n" +
               "failed: " + path("in/report.pdf") + ": cannot write " + folder + "/report.pdf: Not a directory\n")
                  .toStdString());

    // In the merged case, the destination file itself lies beneath the blocking file.
    const QString merged = path("in/blocker/all.pdf");
    run = RunJob(AllToPDF(QJsonArray{Entry(1, "in/photo.png"), Entry(2, "in/notes.txt")}, merged, true));
    EXPECT_EQ(run.exitCode, 1);
    // There is one line, and its PATH is the merged destination rather than either source. Both
    // sources are valid, and only the write fails.
    EXPECT_EQ(run.err.toStdString(), ("failed: " + merged + ": cannot write " + merged + ": Not a directory\n").toStdString());
    // No scratch file may remain in tmp, even though the job had two valid sources to convert
    // before it tried to write.
    EXPECT_TRUE(testsupport::ListFolder(path("tmp")).isEmpty());
}

// For tool entries, PATH is always the sourceURL, including when the fault is the destination or
// the lack of one. The whole stderr must match, so tools print nothing beyond that line.
TEST_F(HarnessFailuresTest, ToolEntriesSayWhyAgainstTheirSource) {
    ASSERT_TRUE(testsupport::WriteFile(path("in/letter.pdf"), "Dear reader, this is no PDF.\n"));
    ASSERT_TRUE(EncryptPDF(path("in/report.pdf"), path("in/secret.pdf"), "letmein", "boss", 256));
    // A destination beneath the blocking file, shared by the two image cases.
    const QString blocked = path("in/blocker/out.png");
    const struct Case {
        const char* entry;
        QJsonObject options;
        // The complete stderr expected, not only its "failed:" lines.
        QString failure;
    } cases[] = {
        {"ConvertImageFile", {{"sourceURL", path("in/gone.png")}, {"destinationURL", path("out/x.png")}},
         "failed: " + path("in/gone.png") + ": no such file\n"},
        {"ConvertImageFile", {{"sourceURL", path("in/photo.png")}, {"destinationURL", blocked}, {"outputType", 7}},
         "failed: " + path("in/photo.png") + ": cannot write " + blocked + ": Not a directory\n"},
        {"RenderImageFile", {{"sourceURL", path("in/photo.png")}, {"destinationURL", blocked}, {"outputType", 7}},
         "failed: " + path("in/photo.png") + ": cannot write " + blocked + ": Not a directory\n"},
        {"RenderImageFile", {{"sourceURL", path("in/photo.png")}},
         "failed: " + path("in/photo.png") + ": no destination was given\n"},
        {"RasterizePDFPages", {{"sourceURL", path("in/letter.pdf")}, {"destinationURL", path("out")}, {"outputType", 7}},
         "failed: " + path("in/letter.pdf") + ": not a PDF document\n"},
        {"RasterizePDFPages",
         {{"sourceURL", path("in/secret.pdf")}, {"destinationURL", path("out")}, {"outputType", 7}, {"password", "guess"}},
         "failed: " + path("in/secret.pdf") + ": wrong password\n"},
        {"ExtractPDFText", {{"sourceURL", path("in/secret.pdf")}, {"destinationURL", path("out")}, {"textFormat", 1}},
         "failed: " + path("in/secret.pdf") + ": a password is needed\n"},
        {"ExtractPDFImages", {{"sourceURL", path("in/gone.pdf")}, {"destinationURL", path("out")}, {"outputType", 7}},
         "failed: " + path("in/gone.pdf") + ": no such file\n"},
        {"ExtractPDFText", {{"sourceURL", path("in/gone.pdf")}, {"destinationURL", path("out")}, {"textFormat", 1}},
         "failed: " + path("in/gone.pdf") + ": no such file\n"},
        {"ExtractPDFText",
         {{"sourceURL", path("in/report.pdf")}, {"destinationURL", path("in/blocker")}, {"textFormat", 1},
          {"outputBaseName", "report"}, {"fileExtension", "txt"}},
         "failed: " + path("in/report.pdf") + ": cannot write " + path("in/blocker/report.txt") + ": Not a directory\n"},
    };
    for (const Case& c : cases) {
        // The job is passed as written. Unlike AllToPDF, nothing is added to the options.
        const HarnessRun run = RunJob({{"entry", c.entry}, {"options", c.options}});
        // stdout is appended to the message, so a mismatch shows what the run answered.
        EXPECT_EQ(run.exitCode, 1) << c.entry << ": " << run.out.toStdString();
        EXPECT_EQ(run.err.toStdString(), c.failure.toStdString()) << c.entry;
        // out must stay empty, including for the cases that name out as their destination.
        EXPECT_TRUE(testsupport::ListFolder(path("out")).isEmpty()) << c.entry;
    }
}

// A job that cannot be right is refused before anything runs, with the key at fault in the message.
TEST_F(HarnessFailuresTest, MalformedJobsAreRefusedNamingTheKey) {
    const QString photo = path("in/photo.png");
    const QString out = path("out");
    const struct Case {
        const char* name;
        QByteArray job;
        const char* message;  // the part of stderr after "pagloom-engine: JOB: "
    } cases[] = {
        {"misspelt option",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "FilePath": "%1"}],
             "destinationUrl": "%2"}})").arg(path("in/report.pdf"), out).toUtf8(),
         "unknown key \"destinationUrl\" in \"options\""},
        {"unknown top-level key", R"({"entry": "ConvertAllToPDF", "option": {}})", "unknown key \"option\" in the job"},
        {"misspelt entry field",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "Filepath": "%1"}],
             "destinationURL": "%2"}})").arg(path("in/report.pdf"), out).toUtf8(),
         "unknown key \"Filepath\" in sourceURLs[0]"},
        {"no sourceURLs", QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"destinationURL": "%1"}})").arg(out).toUtf8(),
         "\"sourceURLs\" is required"},
        {"no destinationURL",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "FilePath": "%1"}]}})")
             .arg(path("in/report.pdf")).toUtf8(),
         "\"destinationURL\" is required"},
        {"empty FilePath",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "FilePath": ""}],
             "destinationURL": "%1"}})").arg(out).toUtf8(),
         "\"FilePath\" of sourceURLs[0] is empty"},
        {"image entry without scalePercent",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 1, "FilePath": "%1"}],
             "destinationURL": "%2"}})").arg(photo, out).toUtf8(),
         "\"scalePercent\" is required for image entries"},
        {"text entry without a page size",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 2, "FilePath": "%1"}],
             "destinationURL": "%2", "pageHeight": 792}})").arg(path("in/notes.txt"), out).toUtf8(),
         "\"pageWidth\" is required for text and HTML entries"},
        {"HTML entry without a page height",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 4, "FilePath": "%1"}],
             "destinationURL": "%2", "pageWidth": 612}})").arg(path("in/page.html"), out).toUtf8(),
         "\"pageHeight\" is required for text and HTML entries"},
        {"unknown pdfWriteOptions key",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "FilePath": "%1"}],
             "destinationURL": "%2", "pdfWriteOptions": {"Tittle": "x"}}})").arg(path("in/report.pdf"), out).toUtf8(),
         "unknown pdfWriteOptions key \"Tittle\""},
        {"unknown textAttributes key",
         QStringLiteral(R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": [{"FileType": 3, "FilePath": "%1"}],
             "destinationURL": "%2", "textAttributes": {"colour": "red"}}})").arg(path("in/report.pdf"), out).toUtf8(),
         "unknown key \"colour\" in \"textAttributes\""},
        {"misspelt tool option",
         QStringLiteral(R"({"entry": "ConvertImageFile", "options": {"sourceURL": "%1", "destinationUrl": "%2/x.png"}})")
             .arg(photo, out).toUtf8(),
         "unknown key \"destinationUrl\" in \"options\""},
        {"misspelt resize field",
         QStringLiteral(R"({"entry": "RenderImageFile", "options": {"sourceURL": "%1", "returnImage": 1,
             "resize": {"widht": 10}}})").arg(photo).toUtf8(),
         "unknown key \"widht\" in \"resize\""},
        {"tool without a source", R"({"entry": "ExtractPDFText", "options": {"textFormat": 1}})", "\"sourceURL\" is required"},
        {"text option of another entry",
         QStringLiteral(R"({"entry": "ExtractPDFText", "options": {"sourceURL": "%1", "dpi": 72}})")
             .arg(path("in/report.pdf")).toUtf8(),
         "unknown key \"dpi\" in \"options\""},
    };
    // Jobs are raw bytes rather than QJsonObject, so a misspelt key reaches the program exactly as
    // typed. The expected message names path("job.json") as the job file WriteJob produced.
    for (const Case& c : cases) {
        // Runs the written job file directly, with the tmp folder as the second argument.
        const HarnessRun run = RunHarness(WriteJob(c.job), path("tmp"));
        // Exit 2 marks a refused job. Such a job prints no result line at all, unlike the exit-1
        // failures that end in "result NO".
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        // stderr is exactly one line: the program name, the job file and the message. For the
        // top-level case it reads "...: unknown key "option" in the job".
        EXPECT_EQ(run.err.toStdString(), ("pagloom-engine: " + path("job.json") + ": " + c.message + "\n").toStdString())
            << c.name;
        // Refusal comes before any file is touched. The HTML case names in/page.html, which SetUp
        // never writes, yet it still gets the page-height message and not a missing-file one.
        EXPECT_TRUE(testsupport::ListFolder(path("out")).isEmpty()) << c.name;
    }
}

// A job that succeeds says nothing on stderr: an image, a PDF, a text document and a tool entry.
TEST_F(HarnessFailuresTest, SuccessfulJobsAreQuiet) {
    // Only the job varies per case. Each case must succeed, stay quiet on stderr and leave output
    // in out.
    const struct Case {
        const char* name;
        QJsonObject job;
    } cases[] = {
        {"image", AllToPDF(QJsonArray{Entry(1, "in/photo.png")}, path("out"), false)},
        {"PDF", AllToPDF(QJsonArray{Entry(3, "in/report.pdf")}, path("out"), false)},
        {"text document", AllToPDF(QJsonArray{Entry(2, "in/notes.txt")}, path("out/notes-merged.pdf"), true)},
        {"tool entry",
         {{"entry", "ConvertImageFile"},
          {"options", QJsonObject{{"sourceURL", path("in/photo.png")}, {"destinationURL", path("out/photo.jpg")},
                                  {"outputType", 4}}}}},
    };
    // The cases share one fixture and out is never cleared between them. From the second case on,
    // the check that out is not empty also counts earlier cases' files.
    for (const Case& c : cases) {
        const HarnessRun run = RunJob(c.job);
        EXPECT_EQ(run.exitCode, 0) << c.name;
        // Compared as a whole, so even a diagnostic line from a successful run fails the case.
        EXPECT_EQ(run.err.toStdString(), "") << c.name;
        // Success ends stdout with the YES verdict line, the counterpart of NO in the failure
        // tests.
        EXPECT_TRUE(run.out.endsWith("result YES\n")) << c.name;
        EXPECT_FALSE(testsupport::ListFolder(path("out")).isEmpty()) << c.name;
        // Scratch files in tmp are removed after success too.
        EXPECT_TRUE(testsupport::ListFolder(path("tmp")).isEmpty()) << c.name;
    }
}

}  // namespace
