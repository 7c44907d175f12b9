// pagloom-engine as a user runs it: a job file in, progress lines and a result out, files checked with the
// qpdf and poppler tools.

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "ImageSource.h"
#include "TestSupport.h"

using namespace enginetest;
using testsupport::ListFolder;
using testsupport::ReadFile;

namespace {

// Every test builds its file names through the fixture's path(): inputs are written under in/,
// outputs are expected under out/, and the tmp/ folder passed to the harness is checked to be
// empty after a run.
class HarnessTest : public HarnessFolderTest {
protected:
    // in/page.html printed on Letter paper into out/.
    QJsonObject HTMLPageJob() const {
        // The first JobEntry argument is the entry's file type, and these tests pass 4 for HTML
        // pages. No margins are given, and the single-source job has no saveAsSinglePDF key, so
        // each entry is expected to be written to its own file in out/.
        return {{"entry", "ConvertAllToPDF"},
                {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(4, path("in/page.html"))}},
                                        {"destinationURL", path("out")},
                                        {"pageWidth", 612},
                                        {"pageHeight", 792}}}};
    }
};

TEST_F(HarnessTest, ExportsProtectedPDFsBesideAnExistingFile) {
    // The plain two-page source exists only to be encrypted into in/secret.pdf. The entry for that
    // file then has to carry "letmein" to open it.
    ASSERT_TRUE(WritePDF(path("in/plain-source.pdf"), 2));
    ASSERT_TRUE(EncryptPDF(path("in/plain-source.pdf"), path("in/secret.pdf"), "letmein", "boss", 256));
    ASSERT_TRUE(WritePDF(path("in/turned.pdf"), 2, {90, 90}));
    ASSERT_TRUE(WritePDF(path("in/plain.pdf"), 1));
    // A file already has the first output's name. The harness must not overwrite it and has to
    // pick a fresh name for its own output.
    const QByteArray older = "an older file with the first output's name\n";
    ASSERT_TRUE(testsupport::WriteFile(path("out/secret.pdf"), older));

    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options",
         QJsonObject{
             {"sourceURLs",
              QJsonArray{JobEntry(3, path("in/secret.pdf"), 0, "letmein"),
                         JobEntry(3, path("in/turned.pdf"), 90),
                         JobEntry(3, path("in/plain.pdf"))}},
             {"destinationURL", path("out")},
             {"pdfWriteOptions", QJsonObject{{"Title", "Quarterly report"},
                                             {"Author", "Grace"},
                                             {"UserPassword", "open-sesame"},
                                             {"OwnerPassword", "restrict"},
                                             {"AllowsPrinting", false},
                                             {"AllowsCopying", false},
                                             {"EncryptionKeyLength", 128}}}}}};
    // RunJob gives back the harness's exit code, its standard output and its standard error, and
    // every check below reads one of the three.
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each source produces exactly one "progress 3" line, in order, and a final "result YES"
    // follows only when all three succeed.
    EXPECT_EQ(run.out, "progress 3\nprogress 3\nprogress 3\nresult YES\n");

    // The clash with the existing secret.pdf is resolved by adding " 1" before the extension. The
    // other two outputs keep their source names.
    EXPECT_EQ(ListFolder(path("out")), (QStringList{"plain.pdf", "secret 1.pdf", "secret.pdf", "turned.pdf"}));
    EXPECT_EQ(ReadFile(path("out/secret.pdf")), older);
    // The tmp folder given to the harness must be left empty, so any staging files have to be
    // removed once each output is in place.
    EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());

    for (const char* name : {"secret 1.pdf", "turned.pdf", "plain.pdf"}) {
        const QString file = path(QStringLiteral("out/") + QLatin1String(name));
        // qpdf --requires-password exits with 0 only for an encrypted file that needs a password
        // to open. A plain output would fail here.
        EXPECT_EQ(testsupport::RunTool("qpdf", {"--requires-password", file}).exitCode, 0) << name;
        EXPECT_EQ(testsupport::RunTool("qpdf", {"--check", "--password=open-sesame", file}).exitCode, 0) << name;
        // Without a password, PdfInfoField is expected to return a null string. That null result
        // is how the test tells an unopenable file apart from an empty Title.
        EXPECT_TRUE(PdfInfoField(file, "Title").isNull()) << name;  // does not open without the password
        EXPECT_EQ(PdfInfoField(file, "Title", "open-sesame"), "Quarterly report") << name;
        EXPECT_EQ(PdfInfoField(file, "Author", "open-sesame"), "Grace") << name;

        // This qpdf call restricts the JSON to the "encrypt" key, which holds the cipher
        // parameters, the permission flags and which password matched.
        const auto json = testsupport::RunTool(
            "qpdf", {"--json=2", "--json-key=encrypt", "--password=open-sesame", file});
        const QJsonObject encrypt = QJsonDocument::fromJson(json.out).object().value("encrypt").toObject();
        EXPECT_TRUE(encrypt.value("encrypted").toBool()) << name;
        // The job asks for a 128-bit key, and the test expects an AES method rather than RC4 at
        // that length.
        EXPECT_TRUE(encrypt.value("parameters").toObject().value("method").toString().startsWith("AES")) << name;
        const QJsonObject capabilities = encrypt.value("capabilities").toObject();
        // AllowsPrinting false has to show up as printlow false, and AllowsCopying false as
        // extract false.
        EXPECT_FALSE(capabilities.value("printlow").toBool()) << name;
        EXPECT_FALSE(capabilities.value("extract").toBool()) << name;
        // Opening with the user password must match the user password but not the owner one. This
        // shows that the distinct OwnerPassword "restrict" was really applied.
        EXPECT_TRUE(encrypt.value("userpasswordmatched").toBool()) << name;
        EXPECT_FALSE(encrypt.value("ownerpasswordmatched").toBool()) << name;
    }
    // Worked: each source page has 90, the entry adds 90, so both pages end up at 180. plain.pdf
    // has no entry rotation and stays at 0.
    EXPECT_EQ(PageRotations(path("out/turned.pdf"), "open-sesame"), (QList<int>{180, 180}));
    EXPECT_EQ(PageRotations(path("out/plain.pdf"), "open-sesame"), (QList<int>{0}));
}

TEST_F(HarnessTest, MergesIntoOneProtectedPDFWithABookmarkPerFile) {
    // This source carries its own outline. The expected bookmarks below nest that outline under
    // the file's bookmark.
    ASSERT_TRUE(WritePDFWithOutline(path("in/handbook.pdf"), 3));
    // The two pages start at 90 and 0. Encrypting the file into secret.pdf keeps those rotations
    // for the -90 entry rotation to act on.
    ASSERT_TRUE(WritePDF(path("in/plain.pdf"), 2, {90, 0}));
    ASSERT_TRUE(EncryptPDF(path("in/plain.pdf"), path("in/secret.pdf"), "letmein", "boss", 256));
    ASSERT_TRUE(WritePDF(path("in/single.pdf"), 1));
    // With saveAsSinglePDF set, destinationURL names the merged file itself rather than a folder.
    const QString merged = path("out/all.pdf");
    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options",
         QJsonObject{
             {"sourceURLs",
              QJsonArray{JobEntry(3, path("in/handbook.pdf")),
                         JobEntry(3, path("in/secret.pdf"), -90, "letmein"),
                         JobEntry(3, path("in/single.pdf"))}},
             {"destinationURL", merged},
             {"saveAsSinglePDF", 1},
             {"addFileBookmarks", 1},
             {"pdfWriteOptions", QJsonObject{{"UserPassword", "open-sesame"}, {"OwnerPassword", "open-sesame"}}}}}};
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The three per-entry lines are followed by two more progress lines, 6 and then 7, for the
    // merge, and only then by the result.
    EXPECT_EQ(run.out, "progress 3\nprogress 3\nprogress 3\nprogress 6\nprogress 7\nresult YES\n");
    EXPECT_EQ(ListFolder(path("out")), QStringList{"all.pdf"});
    EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());

    EXPECT_EQ(testsupport::RunTool("qpdf", {"--requires-password", merged}).exitCode, 0);
    // Worked: 3 handbook pages plus 2 secret pages plus 1 single page gives 6.
    EXPECT_EQ(PdfInfoField(merged, "Pages", "open-sesame"), "6");
    // Worked: secret's pages 90 and 0 with the -90 entry rotation give 0 and -90. The -90 is
    // reported as 270, which lands on merged pages 4 and 5.
    EXPECT_EQ(PageRotations(merged, "open-sesame"), (QList<int>{0, 0, 0, 0, 270, 0}));
    // Each file's bookmark is titled with its base name, without the extension, and points at the
    // file's first merged page: 1, then 3+1=4, then 4+2=6. The handbook's own chapters keep pages
    // 1 to 3 because it comes first.
    const QList<OutlineItem> expected{
        {"handbook", 1, {{"Chapter A", 1, {{"Section A.1", 2, {}}}}, {"Chapter B", 3, {}}}},
        {"secret", 4, {}},
        {"single", 6, {}},
    };
    EXPECT_EQ(ReadOutline(merged, "open-sesame"), expected);
    // For the merged file only the AES method is checked, not the permission flags.
    const auto json = testsupport::RunTool("qpdf", {"--json=2", "--json-key=encrypt", "--password=open-sesame", merged});
    const QJsonObject encrypt = QJsonDocument::fromJson(json.out).object().value("encrypt").toObject();
    EXPECT_TRUE(encrypt.value("parameters").toObject().value("method").toString().startsWith("AES"));
}

// A text file, an HTML page with a picture beside it and a Word document merged on A4 with margins.
// A long text, laid out in many steps, printed from the harness's worker thread: nothing on stderr.
TEST_F(HarnessTest, PrintsATextDocumentWithoutAWordOnStandardError) {
    QByteArray text;
    for (int i = 1; i <= 6000; ++i) text += "Line " + QByteArray::number(i) + " of a long plain text\n";
    ASSERT_TRUE(testsupport::WriteFile(path("in/long.txt"), text));
    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(2, path("in/long.txt"))}},
                                {"destinationURL", path("out")},
                                {"saveAsSinglePDF", 0},
                                {"pageWidth", 595.28},
                                {"pageHeight", 841.89},
                                {"leftMargin", 50},
                                {"rightMargin", 50},
                                {"topMargin", 50},
                                {"bottomMargin", 50}}}};
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "progress 3\nresult YES\n");
    EXPECT_EQ(run.err, QString());
    // With saveAsSinglePDF 0, the output is named after the source, so long.txt becomes
    // out/long.pdf.
    EXPECT_GT(PdfInfoField(path("out/long.pdf"), "Pages").toInt(), 80);
}

TEST_F(HarnessTest, AnEmptyWordDocumentAnswersNoWithItsReason) {
    // A zero-byte .docx is written, and the harness has to reject it with a reason rather than
    // produce a blank PDF.
    ASSERT_TRUE(testsupport::WriteFile(path("in/empty.docx"), QByteArray()));
    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(2, path("in/empty.docx"))}},
                                {"destinationURL", path("out")},
                                {"saveAsSinglePDF", 0},
                                {"pageWidth", 612},
                                {"pageHeight", 792}}}};
    const HarnessRun run = RunJob(job);
    // Only a non-zero code is required here. FailuresAndMalformedJobs pins a failed file at exit
    // code 1.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "progress 3\nresult NO\n");
    // The per-entry failure line has the form "failed: <source path>: <reason>", and nothing else
    // is allowed on stderr.
    EXPECT_EQ(run.err, "failed: " + path("in/empty.docx") + ": the file is empty\n");
    EXPECT_TRUE(ListFolder(path("out")).isEmpty());
}

TEST_F(HarnessTest, MergesTextHTMLAndWordDocumentsOnTheRunsPage) {
    ASSERT_TRUE(testsupport::WriteFile(path("in/notes.txt"), "Notes from the meeting\nSecond line\n"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path("in/dot.png")));
    ASSERT_TRUE(testsupport::WriteFile(path("in/page.html"),
                                       "<html><body><h1>Web page heading</h1><img src=\"dot.png\"></body></html>"));
    // The Word 97 document is copied from the test data into in/ under a new name. Its bookmark
    // title is therefore "memo", taken from the copy.
    ASSERT_TRUE(QFile::copy(testsupport::DataPath("text/word97-formatted-text-with-table.doc"), path("in/memo.doc")));
    const QString merged = path("out/all.pdf");
    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options",
         QJsonObject{{"sourceURLs", QJsonArray{JobEntry(2, path("in/notes.txt")),
                                               JobEntry(4, path("in/page.html")),
                                               JobEntry(2, path("in/memo.doc"))}},
                     {"destinationURL", merged},
                     {"saveAsSinglePDF", 1},
                     {"addFileBookmarks", 1},
                     {"pageWidth", 595.28},
                     {"pageHeight", 841.89},
                     {"leftMargin", 50},
                     {"rightMargin", 50},
                     {"topMargin", 50},
                     {"bottomMargin", 50}}}};
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "progress 3\nprogress 3\nprogress 3\nprogress 6\nprogress 7\nresult YES\n");
    EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());
    const int pages = PdfInfoField(merged, "Pages").toInt();
    EXPECT_GE(pages, 3);
    const QString text = QString::fromUtf8(testsupport::RunTool("pdftotext", {merged, "-"}).out);
    // This order check alone would also pass if the heading were missing and the notes were found.
    // The next line rules out a missing notes text, where indexOf returns -1.
    EXPECT_LT(text.indexOf("Notes from the meeting"), text.indexOf("Web page heading"));
    EXPECT_GE(text.indexOf("Notes from the meeting"), 0);
    const QList<OutlineItem> outline = ReadOutline(merged);
    ASSERT_EQ(outline.size(), 3);
    EXPECT_EQ(outline[0].title, "notes");
    EXPECT_EQ(outline[1].title, "page");
    // The two-line notes file fills only page 1. The HTML bookmark pointing at page 2 therefore
    // shows that each file starts on a fresh page.
    EXPECT_EQ(outline[0].page, 1);
    EXPECT_EQ(outline[1].page, 2);
    EXPECT_EQ(outline[2].title, "memo");
    // The Word document's length is not fixed, so its bookmark is only bounded between the HTML
    // page and the last page.
    EXPECT_GT(outline[2].page, outline[1].page);
    EXPECT_LE(outline[2].page, pages);
    EXPECT_TRUE(testsupport::RunTool("pdfimages", {"-list", merged}).out.contains("image"));
}

// Images of many kinds merged on A4 with margins, fitted and centred: one upright page per representation,
// each embedded as JPEG, a bookmark per file.
TEST_F(HarnessTest, MergesImagesOfEveryKindOntoFittedCentredPages) {
    // A phone photo stored sideways (EXIF orientation 6): wider than tall as stored, upright when turned.
    QImage photo(120, 80, QImage::Format_RGB888);
    // The photo is stored 120 wide by 80 tall. After orientation 6 is applied it should be laid
    // out 80 wide by 120 tall.
    photo.fill(QColor(200, 120, 40));
    ASSERT_TRUE(photo.save(path("in/photo.jpg"), "JPEG", 90));
    // With -n, exiftool takes 6 as the raw tag value. -overwrite_original stops it from leaving a
    // photo.jpg_original copy in in/.
    ASSERT_EQ(testsupport::RunTool("exiftool", {"-overwrite_original", "-n", "-Orientation=6", path("in/photo.jpg")}).exitCode, 0);
    // Two pages of TIFF, a transparent PNG, a CMYK JPEG and a 16-bit PNG through the image layer's writers.
    auto write = [](const QString& type, const std::vector<QImage>& images, const QString& file) {
        // ImageDestination::create takes a type identifier and returns null when none matches, so
        // the lambda turns that into a false result.
        std::unique_ptr<ImageDestination> destination = ImageDestination::create(type);
        if (!destination) return false;
        for (const QImage& image : images)
            if (!destination->addImage(RasterImage::fromQImage(image), {})) return false;
        QByteArray bytes;
        // finalize fills the byte array only after all images are added. The bytes are written to
        // disk only when finalize succeeds.
        return destination->finalize(&bytes) && testsupport::WriteFile(file, bytes);
    };
    QImage first(60, 90, QImage::Format_RGB888), second(90, 60, QImage::Format_RGB888);
    first.fill(Qt::red);
    second.fill(Qt::green);
    ASSERT_TRUE(write("public.tiff", {first, second}, path("in/scan.tif")));
    QImage clear(50, 50, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(path("in/clear.png")));
    QImage deep(40, 30, QImage::Format_RGBA64);
    deep.fill(QColor(10, 200, 90));
    ASSERT_TRUE(deep.save(path("in/deep.png")));
    // Allocate returns an empty optional on failure, so the ASSERT guards the dereference on the
    // next line.
    const std::optional<RasterImage> inks = RasterImage::Allocate(30, 30, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    ASSERT_TRUE(inks);
    RasterImage cmyk = *inks;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) cmyk.row(y)[x * 4] = 255;  // full cyan
    std::unique_ptr<ImageDestination> jpeg = ImageDestination::create("public.jpeg");
    ASSERT_TRUE(jpeg && jpeg->addImage(cmyk, {}));
    QByteArray cmykBytes;
    ASSERT_TRUE(jpeg->finalize(&cmykBytes) && testsupport::WriteFile(path("in/cyan.jpg"), cmykBytes));
    // The smallest GIF: one transparent pixel.
    ASSERT_TRUE(testsupport::WriteFile(path("in/dot.gif"), QByteArray::fromBase64(
        "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")));
    // The 16-bit PNG is reused as the input for cwebp to produce the WebP source.
    ASSERT_EQ(testsupport::RunTool("cwebp", {"-quiet", path("in/deep.png"), "-o", path("in/leaf.webp")}).exitCode, 0);

    QJsonArray sources;
    for (const char* name : {"photo.jpg", "scan.tif", "clear.png", "cyan.jpg", "deep.png", "dot.gif", "leaf.webp"})
        sources.append(JobEntry(1, path(QString("in/") + name)));
    const QString merged = path("out/images.pdf");
    const QJsonObject job{{"entry", "ConvertAllToPDF"},
                          {"options", QJsonObject{{"sourceURLs", sources},
                                                  {"destinationURL", merged},
                                                  {"saveAsSinglePDF", 1},
                                                  {"addFileBookmarks", 1},
                                                  {"pageSizeOption", 1},
                                                  {"pageWidth", 595.28},
                                                  {"pageHeight", 841.89},
                                                  {"leftMargin", 36},
                                                  {"rightMargin", 36},
                                                  {"topMargin", 36},
                                                  {"bottomMargin", 36},
                                                  {"centerHorizontally", 1},
                                                  {"centerVertically", 1},
                                                  {"imageEncodingType", 4},
                                                  {"colorModel", 1},
                                                  {"compressionQuality", 0.8},
                                                  {"scalePercent", 100}}}};
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());
    // Worked: seven files, with the TIFF contributing two pages, give 8 pages.
    EXPECT_EQ(PdfInfoField(merged, "Pages"), "8");
    const QString images = QString::fromUtf8(testsupport::RunTool("pdfimages", {"-list", merged}).out);
    // The test counts the " jpeg " encoding column of pdfimages. It expects one JPEG per page,
    // including the pages from PNG, GIF and WebP sources.
    EXPECT_EQ(images.count(" jpeg "), 8) << images.toStdString();
    const QList<OutlineItem> outline = ReadOutline(merged);
    ASSERT_EQ(outline.size(), 7);
    EXPECT_EQ(outline[0].title, "photo");
    EXPECT_EQ(outline[1].title, "scan");
    EXPECT_EQ(outline[2].page, 4);  // after the photo and both pages of the scan
    // Every page is A4, its sides truncated to whole points as the composer takes the paper.
    const QString sizes = QString::fromUtf8(testsupport::RunTool("pdfinfo", {"-f", "1", "-l", "8", merged}).out);
    EXPECT_EQ(sizes.count(QRegularExpression("size: +595 x 841 pts")), 8) << sizes.toStdString();
}

// The web engine is a module loaded for the first HTML entry: image and PDF jobs never load it (nor
// QtWebEngine), an HTML job does. The dynamic loader's own report (LD_DEBUG=files) names every library it
// loads.
TEST_F(HarnessTest, OnlyHTMLEntriesLoadTheWebEngine) {
    ASSERT_TRUE(WritePDF(path("in/a.pdf"), 1));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(path("in/b.png")));
    ASSERT_TRUE(testsupport::WriteFile(path("in/c.html"), "<html><body><h1>Loaded on demand</h1></body></html>"));
    // Each case runs a separate single-entry job. Only the HTML case should pull in the web
    // engine.
    const struct Case {
        int fileType;
        const char* file;
        bool html;
    } cases[] = {{3, "in/a.pdf", false}, {1, "in/b.png", false}, {4, "in/c.html", true}};
    for (const Case& c : cases) {
        const QString output = path("out/merged.pdf");
        const QJsonObject job{
            {"entry", "ConvertAllToPDF"},
            {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(c.fileType, path(c.file))}},
                                    {"destinationURL", output},
                                    {"saveAsSinglePDF", 1},
                                    {"pageSizeOption", 1},
                                    {"pageWidth", 595.28},
                                    {"pageHeight", 841.89},
                                    {"imageEncodingType", 4},
                                    {"colorModel", 1},
                                    {"compressionQuality", 0.8},
                                    {"scalePercent", 100}}}};
        // LD_DEBUG=files makes the glibc loader print a "file=<library>" line to stderr for each
        // shared object it opens.
        const HarnessRun run = RunJob(job, {{"LD_DEBUG", "files"}});
        EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.err.toStdString();
        EXPECT_EQ(PdfInfoField(output, "Pages"), "1") << c.file;
        // If the loader printed nothing, the absence checks on the next two lines would pass for
        // the wrong reason, so this assertion stops the case first.
        ASSERT_TRUE(run.err.contains("file=libQt6Gui.so")) << "the loader reported nothing: " << run.err.toStdString();
        EXPECT_EQ(run.err.contains("file=libQt6WebEngineCore.so"), c.html) << c.file;
        EXPECT_EQ(run.err.contains("pagloom-web.so"), c.html) << c.file;
        QFile::remove(output);
    }
}

// Without a usable web module an HTML entry fails with a message naming the module; nothing crashes and
// nothing is written.
TEST_F(HarnessTest, HTMLEntriesFailCleanlyWithoutTheWebModule) {
    ASSERT_TRUE(testsupport::WriteFile(path("in/page.html"), "<html><body><p>Never printed</p></body></html>"));
    // A file with a .so name that holds plain text covers the second way of failing: the module
    // file exists but cannot be loaded.
    ASSERT_TRUE(testsupport::WriteFile(path("in/not-a-module.so"), "plain text, not a shared object"));
    const QJsonObject job = HTMLPageJob();
    // The job file is written once and reused. Only the PAGLOOM_WEB_MODULE environment value
    // changes between the two runs.
    const QString jobPath = WriteJob(job);
    for (const QString& module : {path("in/missing.so"), path("in/not-a-module.so")}) {
        const HarnessRun run = RunHarness(jobPath, path("tmp"), {{"PAGLOOM_WEB_MODULE", module}});
        // A module that fails to load is a per-entry failure, with exit code 1, not a
        // malformed-job exit code 2.
        EXPECT_EQ(run.exitCode, 1) << module.toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith("result NO\n")) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains("The web module cannot be loaded")) << run.err.toStdString();
        // The first message must name the module path that was tried, and then the entry's own
        // "failed:" line must come last on stderr.
        EXPECT_TRUE(run.err.contains(module)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("failed: " + path("in/page.html") + ": the web module cannot be loaded\n"))
            << run.err.toStdString();
        EXPECT_TRUE(ListFolder(path("out")).isEmpty());
        EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());
    }
}

// A copy of the harness outside the build folder, as an installed program is, never looks for the web module
// in the build folder (which may be gone, its path taken by someone else): only its own folders are tried.
TEST_F(HarnessTest, ACopyOutsideTheBuildFolderLeavesTheBuildsWebModuleAlone) {
    ASSERT_TRUE(testsupport::WriteFile(path("in/page.html"), "<html><body><p>Never printed</p></body></html>"));
    // path("") is the test's root folder, and bin is created under it so that the copied harness
    // sits outside the build folder.
    ASSERT_TRUE(QDir(path("")).mkpath("bin"));
    const QString copy = path("bin/pagloom-engine");
    ASSERT_TRUE(QFile::copy(testsupport::HarnessPath(), copy));
    const QJsonObject job = HTMLPageJob();
    // The variable is set but empty, and the last argument runs the copy instead of the built
    // harness. The test expects the module search to fall back to the copy's own folder.
    const HarnessRun run = RunHarness(WriteJob(job), path("tmp"), {{"PAGLOOM_WEB_MODULE", ""}}, copy);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("The web module cannot be loaded")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(path("bin/pagloom-web.so"))) << run.err.toStdString();
    // canonicalPath resolves any symbolic links, so the build folder is compared by its real
    // location.
    const QString buildFolder = QFileInfo(testsupport::HarnessPath()).canonicalPath();
    EXPECT_FALSE(run.err.contains(buildFolder + "/pagloom-web.so")) << run.err.toStdString();
    EXPECT_TRUE(ListFolder(path("out")).isEmpty());
}

// HTML pages that use their site's shared files and are wider than the paper print complete, at exactly the
// paper asked for, and a successful run says nothing on stderr.
TEST_F(HarnessTest, HTMLPagesPrintCompleteOnTheExactPaperAndQuietly) {
    // The pages sit in a sibling folder of css and img, so both ../ links have to resolve against
    // the page's own folder.
    for (const char* folder : {"in/site/pages", "in/site/css", "in/site/img"}) ASSERT_TRUE(QDir(path("")).mkpath(folder));
    // The marker text exists only in the stylesheet's ::after content. Finding it in the PDF text
    // shows that the shared sheet was loaded.
    ASSERT_TRUE(testsupport::WriteFile(path("in/site/css/s.css"), ".marker::after { content: 'From the shared sheet'; }"));
    QImage picture(21, 13, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(path("in/site/img/p.png")));
    ASSERT_TRUE(testsupport::WriteFile(path("in/site/pages/index.html"),
                                       "<link rel='stylesheet' href='../css/s.css'><p class='marker'></p><img src='../img/p.png'>"));
    // The flex row is 2400 px wide, far wider than A4. Both end words must still be in the text,
    // so the page is not cut off at the paper's edge.
    ASSERT_TRUE(testsupport::WriteFile(path("in/site/pages/wide.html"),
                                       "<body style='margin: 0'><div style='display: flex; width: 2400px'>"
                                       "<div style='flex: 1'>LEFTEND</div><div style='flex: 1; text-align: right'>RIGHTEND</div>"
                                       "</div></body>"));
    const QString output = path("out/site.pdf");
    const QJsonObject job{
        {"entry", "ConvertAllToPDF"},
        {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(4, path("in/site/pages/index.html")),
                                                          JobEntry(4, path("in/site/pages/wide.html"))}},
                                {"destinationURL", output},
                                {"saveAsSinglePDF", 1},
                                {"pageWidth", 595.28},
                                {"pageHeight", 841.89},
                                {"leftMargin", 36},
                                {"rightMargin", 36},
                                {"topMargin", 36},
                                {"bottomMargin", 36}}}};
    const HarnessRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith("result YES\n")) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());

    EXPECT_EQ(PdfInfoField(output, "Pages"), "2");
    const QString sizes = QString::fromUtf8(testsupport::RunTool("pdfinfo", {"-f", "1", "-l", "2", output}).out);
    // Unlike the image job, HTML pages keep the exact fractional size asked for: 595.28 by 841.89
    // points.
    EXPECT_EQ(sizes.count(QRegularExpression("size: +595.28 x 841.89 pts")), 2) << sizes.toStdString();
    const QString first = QString::fromUtf8(testsupport::RunTool("pdftotext", {"-f", "1", "-l", "1", output, "-"}).out);
    EXPECT_TRUE(first.contains("From the shared sheet")) << first.toStdString();
    // The pdfimages width and height columns must read 21 and 13, which shows that the picture
    // from ../img was embedded.
    EXPECT_TRUE(QString::fromUtf8(testsupport::RunTool("pdfimages", {"-list", output}).out).contains(QRegularExpression(" 21 +13 ")));
    const QString wide = QString::fromUtf8(testsupport::RunTool("pdftotext", {"-f", "2", "-l", "2", output, "-"}).out);
    EXPECT_TRUE(wide.contains("LEFTEND") && wide.contains("RIGHTEND")) << wide.toStdString();
}

// An HTML page that never finishes printing, then one that prints: the run goes on past the first, which
// fails alone with its reason, and ends normally with its result.
class HangingPageTest : public HarnessTest {
protected:
    // The helper uses EXPECT rather than ASSERT because gtest's fatal assertions only work in
    // functions returning void. It returns the run so that each test can check its own stderr
    // wording.
    HarnessRun RunHangingPageThenNext(const QByteArray& hangingPage) {
        EXPECT_TRUE(testsupport::WriteFile(path("in/hangs.html"), hangingPage));
        EXPECT_TRUE(testsupport::WriteFile(path("in/next.html"), "<p>The next entry</p>"));
        const QJsonObject job{
            {"entry", "ConvertAllToPDF"},
            {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(4, path("in/hangs.html")),
                                                              JobEntry(4, path("in/next.html"))}},
                                    {"destinationURL", path("out")},
                                    {"pageWidth", 612},
                                    {"pageHeight", 792}}}};
        const HarnessRun run = RunJob(job);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith("result NO\n")) << run.out.toStdString();
        // Only next.pdf may appear, so the hanging page must leave no partial output behind.
        EXPECT_EQ(ListFolder(path("out")), QStringList{"next.pdf"});
        EXPECT_TRUE(QString::fromUtf8(testsupport::RunTool("pdftotext", {path("out/next.pdf"), "-"}).out)
                        .contains("The next entry"));
        EXPECT_TRUE(ListFolder(path("tmp")).isEmpty());
        return run;
    }
};

// A "beforeprint" handler that never returns fails its page in the page's time, about 30 s.
TEST_F(HangingPageTest, AHangingPageFailsWithItsReasonAndTheRunGoesOn) {
    QElapsedTimer clock;
    clock.start();
    const HarnessRun run = RunHangingPageThenNext(
        "<p>Never printed</p><script>addEventListener('beforeprint', () => { for (;;) {} });</script>");
    // 50 s leaves 20 s beyond the page's 30 s limit for start-up and for printing the second
    // entry.
    EXPECT_LT(clock.elapsed(), 50000);  // bounded by the page's 30 s (before, the run died after 60 s)
    EXPECT_EQ(run.err, "failed: " + path("in/hangs.html") + ": the page's scripts did not finish within 30 s\n");
}

// A "beforeprint" handler that defers a script that never ends, by more timer hops than the printer waits
// for, hangs the renderer about when it takes the print request, where it cannot be ended safely: the entry
// still fails with its reason in the page's time. Whether the last hop or the print request reaches the
// renderer first is a race (a busy machine favours the request), so the page also hangs as soon as it is
// laid out for print: either way it hangs, and either way the run must end normally.
TEST_F(HangingPageTest, APageHangingAsItIsAskedToPrintFailsAloneAndTheRunEndsNormally) {
    const HarnessRun run = RunHangingPageThenNext(
        "<p>Never printed</p><script>addEventListener('beforeprint', () => {"
        " setTimeout(() => setTimeout(() => setTimeout(() => { for (;;) {} }))); });"
        " matchMedia('print').addListener((m) => { if (m.matches) for (;;) {} });</script>");
    // The reason's wording depends on which hang wins the race, so only its shared start and its "
    // within 30 s" ending are pinned.
    EXPECT_TRUE(run.err.startsWith("failed: " + path("in/hangs.html") + ": the page")) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(" within 30 s\n")) << run.err.toStdString();
}

TEST_F(HarnessTest, FailuresAndMalformedJobs) {
    ASSERT_TRUE(WritePDF(path("in/a.pdf"), 1));
    // A one-page PDF and its entry are prepared once. Only some cases use them, and the others are
    // rejected before any file is read.
    const QJsonObject entry = JobEntry(3, path("in/a.pdf"));
    struct Case {
        const char* name;
        QByteArray job;
        int exitCode;
        QString out;
    } cases[] = {
        {"no source list",
         QJsonDocument(QJsonObject{{"entry", "ConvertAllToPDF"}, {"options", QJsonObject{{"destinationURL", path("out")}}}}).toJson(),
         2, ""},
        {"no destination",
         QJsonDocument(QJsonObject{{"entry", "ConvertAllToPDF"}, {"options", QJsonObject{{"sourceURLs", QJsonArray{entry}}}}}).toJson(),
         2, ""},
        {"a file that fails",
         QJsonDocument(QJsonObject{{"entry", "ConvertAllToPDF"},
                                   {"options", QJsonObject{{"sourceURLs", QJsonArray{JobEntry(3, path("in/none.pdf"))}},
                                                           {"destinationURL", path("out")}}}}).toJson(),
         1, "progress 3\nresult NO\n"},
        {"not JSON", "{\"entry\": ", 2, ""},
        {"unknown entry", R"({"entry": "MakeCoffee"})", 2, ""},
        {"relative path", R"({"entry": "ConvertAllToPDF", "options": {"destinationURL": "out"}})", 2, ""},
        {"list not an array", R"({"entry": "ConvertAllToPDF", "options": {"sourceURLs": 3}})", 2, ""},
    };
    for (const Case& c : cases) {
        // Each case writes its own job file and reuses the same tmp folder, so out/ and tmp/ must
        // both be empty after every case, not just the last.
        const HarnessRun run = RunHarness(WriteJob(c.job), path("tmp"));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << c.name;
        // Every malformed job has to explain itself on stderr. The failed-file case's message
        // format is checked elsewhere.
        if (c.exitCode == 2) {
            EXPECT_FALSE(run.err.isEmpty()) << c.name;
        }
        EXPECT_TRUE(ListFolder(path("out")).isEmpty()) << c.name;
        EXPECT_TRUE(ListFolder(path("tmp")).isEmpty()) << c.name;
    }
}

}  // namespace
