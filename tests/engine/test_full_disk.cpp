// Every entry of the harness on a full disk: the harness runs with a small file size limit (RLIMIT_FSIZE,
// SIGXFSZ ignored, so a write past the limit fails with EFBIG as it would with ENOSPC), and must answer NO,
// name the file it could not write, and leave nothing under a final name: no empty file, no cut file, no
// scratch folder.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "EngineFixtures.h"
#include "TestSupport.h"

using namespace enginetest;
using testsupport::ListFolder;

namespace {

// Fixture whose SetUp writes the inputs under in/: two plain PDFs, an encrypted copy of two.pdf, a
// 64 × 48 picture and a text note. It also provides In and Out to build paths under the in/ and
// out/ folders.
class FullDiskTest : public HarnessFolderTest {
protected:
    // Base SetUp runs first so that path() refers to its folder; after a fatal failure there, the
    // input files are not written.
    void SetUp() override {
        HarnessFolderTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WritePDF(In("two.pdf"), 2));
        ASSERT_TRUE(WritePDF(In("three.pdf"), 3));
        ASSERT_TRUE(EncryptPDF(In("two.pdf"), In("locked.pdf"), "letmein", "boss", 128));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 80, 30));
        ASSERT_TRUE(picture.save(In("picture.png")));
        // Forty copies of a 29-byte line give 1160 bytes, more than the 400-byte limit the harness
        // gets later; SetUp runs in the test process and is not limited.
        ASSERT_TRUE(testsupport::WriteFile(In("note.txt"), QByteArray("A short note on a full disk.\n").repeated(40)));
    }
    QString In(const QString& name) const { return path(QStringLiteral("in/") + name); }
    // With no name this gives the out/ folder itself, ending in a slash, which per-file exports
    // take as their destination folder.
    QString Out(const QString& name = QString()) const { return path(QStringLiteral("out/") + name); }
};

// Builds a ConvertAllToPDF job on a page of 595.28 × 841.89 points with 36-point margins; merge
// sets saveAsSinglePDF to 1 or 0, and password adds user and owner passwords under
// pdfWriteOptions.
QJsonObject AllToPDF(const QJsonArray& sources, const QString& destination, bool merge, bool password) {
    QJsonObject options{{"sourceURLs", sources},       {"destinationURL", destination},
                        {"saveAsSinglePDF", merge ? 1 : 0}, {"pageWidth", 595.28},
                        {"pageHeight", 841.89},        {"leftMargin", 36},
                        {"rightMargin", 36},           {"topMargin", 36},
                        {"bottomMargin", 36},          {"compressionQuality", 0.8},
                        {"imageEncodingType", 4},      {"colorModel", 1},
                        {"pageSizeOption", 1},         {"scalePercent", 100}};
    if (password)
        options.insert("pdfWriteOptions", QJsonObject{{"UserPassword", "open-sesame"}, {"OwnerPassword", "boss"}});
    return {{"entry", "ConvertAllToPDF"}, {"options", options}};
}

// Each case runs the harness with a 400-byte file limit and checks the exit code, the stdout
// verdict, the stderr failure lines and that out/ and tmp/ end empty.
TEST_F(FullDiskTest, EveryExportAnswersNoAndLeavesNothingUnderAFinalName) {
    struct Case {
        const char* name;
        QJsonObject job;
        rlim_t limit;
        // Compared as a whole list, so both the count and the order of failures must match.
        QStringList failedPaths;  // the paths of the "failed:" lines, in order
        QString reasonNames;      // the file the reason names
    };
    const QJsonArray pdfs{JobEntry(3, In("two.pdf")), JobEntry(3, In("three.pdf"), 90)};
    const QJsonArray mixed{JobEntry(3, In("two.pdf")), JobEntry(1, In("picture.png")), JobEntry(2, In("note.txt"))};
    // Per-file jobs fail once per source, in source order, and their reason names the first
    // output; merged jobs fail once, on all.pdf.
    const QList<Case> cases{
        {"per-file PDFs", AllToPDF(pdfs, Out(), false, false), 400, {In("two.pdf"), In("three.pdf")}, Out("two.pdf")},
        {"per-file PDFs with a password", AllToPDF(pdfs, Out(), false, true), 400, {In("two.pdf"), In("three.pdf")},
         Out("two.pdf")},
        {"a locked PDF copied unchanged", AllToPDF({JobEntry(3, In("locked.pdf"))}, Out(), false, false), 400,
         {In("locked.pdf")}, Out("locked.pdf")},
        {"per-file picture and text", AllToPDF(mixed, Out(), false, false), 400,
         {In("two.pdf"), In("picture.png"), In("note.txt")}, Out("two.pdf")},
        {"per-file picture and text with a password", AllToPDF(mixed, Out(), false, true), 400,
         {In("two.pdf"), In("picture.png"), In("note.txt")}, Out("two.pdf")},
        {"merged PDFs", AllToPDF(pdfs, Out("all.pdf"), true, false), 400, {Out("all.pdf")}, Out("all.pdf")},
        {"merged PDFs with a password", AllToPDF(pdfs, Out("all.pdf"), true, true), 400, {Out("all.pdf")},
         Out("all.pdf")},
        // The text entry fails on its printed scratch file; the others are merged, and the merged file fails.
        {"merged picture and text with a password", AllToPDF(mixed, Out("all.pdf"), true, true), 400,
         {In("note.txt"), Out("all.pdf")}, Out("all.pdf")},
    };
    for (const Case& c : cases) {
        // Labels every expectation failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        const HarnessRun run = RunJob(c.job, {}, c.limit);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith("result NO\n")) << run.out.toStdString();
        QStringList failed;
        // Collects the source path of each failed line: mid(8) drops "failed: " and section keeps
        // the text before the first ": ", so "failed: /d/in/two.pdf: disk full while writing
        // /d/out/two.pdf" gives "/d/in/two.pdf".
        for (const QString& line : run.err.split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith("failed: ")) continue;
            failed << line.mid(8).section(QStringLiteral(": "), 0, 0);
            // A text document is printed into a scratch file in the temporary folder first, which is full too.
            EXPECT_TRUE(line.contains(": disk full while writing " + path("out/")) ||
                        line.contains(": disk full while writing " + path("tmp/")))
                << line.toStdString();
        }
        EXPECT_EQ(failed, c.failedPaths) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("disk full while writing " + c.reasonNames)) << run.err.toStdString();
        // Empty out/ and tmp/ folders show that no partial output and no scratch file or folder
        // outlived the failure.
        EXPECT_EQ(ListFolder(Out()), QStringList()) << "left under final names";
        EXPECT_EQ(ListFolder(path("tmp")), QStringList());
    }
}

// One job of a tool entry and the path its failure reason names (a prefix of it).
struct ToolCase {
    const char* name;
    QJsonObject job;
    // Matched with contains, so a folder such as tmp/ or a stem such as page- is enough.
    QString reasonNames;
};

// Adds single-source tool jobs and a checker that expects each job to fail on a disk that takes 10
// bytes per file.
class FullDiskToolTest : public FullDiskTest {
protected:
    // type goes into outputType unchanged; every job gets quality 0.8 and 72 dpi.
    QJsonObject Image(const char* entry, const QString& source, const QString& destination, int type) const {
        return {{"entry", entry},
                {"options", QJsonObject{{"sourceURL", source}, {"destinationURL", destination}, {"outputType", type},
                                        {"compressionQuality", 0.8}, {"dpi", 72}}}};
    }
    // Runs each job on a disk that takes 10 bytes per file.
    void ExpectEveryJobFails(const QList<ToolCase>& cases) {
        for (const ToolCase& c : cases) {
            SCOPED_TRACE(c.name);
            const HarnessRun run = RunJob(c.job, {}, 10);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.out.endsWith("result NO\n")) << run.out.toStdString();
            // The expected line is rebuilt from the job's own sourceURL, so every case must set
            // one.
            const QString source = c.job.value("options").toObject().value("sourceURL").toString();
            EXPECT_TRUE(run.err.contains("failed: " + source + ": disk full while writing " + c.reasonNames))
                << run.err.toStdString();
            EXPECT_EQ(ListFolder(Out()), QStringList()) << "left under final names";
            EXPECT_EQ(ListFolder(path("tmp")), QStringList());
        }
    }
};

TEST_F(FullDiskToolTest, ImageEntriesAnswerNoAndLeaveNothingUnderAFinalName) {
    const QString png = In("picture.png");
    // Each case names the output file, except WebP from ConvertImageFile, whose failure is on its
    // scratch file in tmp/.
    ExpectEveryJobFails({
        {"ConvertImageFile to PNG", Image("ConvertImageFile", png, Out("p.png"), 7), Out("p.png")},
        {"ConvertImageFile to TIFF", Image("ConvertImageFile", png, Out("p.tif"), 10), Out("p.tif")},
        {"ConvertImageFile to SGI", Image("ConvertImageFile", png, Out("p.sgi"), 12), Out("p.sgi")},
        {"ConvertImageFile to PDF", Image("ConvertImageFile", png, Out("p.pdf"), 8), Out("p.pdf")},
        {"RenderImageFile to JPEG", Image("RenderImageFile", png, Out("p.jpg"), 4), Out("p.jpg")},
        {"RenderImageFile to PDF", Image("RenderImageFile", png, Out("p.pdf"), 8), Out("p.pdf")},
        {"RenderImageFile to WebP", Image("RenderImageFile", png, Out("p.webp"), 24), Out("p.webp")},
        // The WebP encoder reads its input from a scratch TIFF in the temporary folder, written first.
        {"ConvertImageFile to WebP", Image("ConvertImageFile", png, Out("q.webp"), 24), path("tmp/")},
    });
}

TEST_F(FullDiskToolTest, PDFToolEntriesAnswerNoAndLeaveNothingUnderAFinalName) {
    // onePerPage is 0, so three.pdf yields one output file named t with the given extension.
    const auto text = [&](int format, const char* extension) {
        return QJsonObject{{"entry", "ExtractPDFText"},
                           {"options", QJsonObject{{"sourceURL", In("three.pdf")}, {"destinationURL", Out()},
                                                   {"outputBaseName", "t"}, {"fileExtension", extension},
                                                   {"textFormat", format}, {"onePerPage", 0}}}};
    };
    // Starts from an Image job; the options are read out as a copy, changed and inserted back,
    // because value() returns a copy and editing it would not change job.
    const auto raster = [&](int type, int concurrent) {
        QJsonObject job = Image("RasterizePDFPages", In("three.pdf"), Out(), type);
        QJsonObject options = job.value("options").toObject();
        options.insert("outputBaseName", "page");
        options.insert("concurrentPages", concurrent);
        job.insert("options", options);
        return job;
    };
    // When pages are rendered concurrently only the prefix page- is required, so the reason may
    // name any page's file; the serial run must fail on page-1.png.
    ExpectEveryJobFails({
        {"RasterizePDFPages to PNG", raster(7, 0), Out("page-1.png")},
        {"RasterizePDFPages to PNG on threads", raster(7, 1), Out("page-")},
        {"RasterizePDFPages to one TIFF", raster(23, 0), Out("page.tif")},
        {"ExtractPDFText as UTF-8", text(1, "txt"), Out("t.txt")},
        {"ExtractPDFText as UTF-16", text(2, "txt"), Out("t.txt")},
        {"ExtractPDFText as RTF", text(3, "rtf"), Out("t.rtf")},
        {"ExtractPDFText as RTFD", text(4, "rtfd"), Out("t.rtfd")},
        {"ExtractPDFText as DOCX", text(6, "docx"), Out("t.docx")},
        {"ExtractPDFText as ODT", text(7, "odt"), Out("t.odt")},
    });
}

}  // namespace
