// A PDF without pages given to each PDF tool entry: the entry answers NO with the reason and writes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestSupport.h"

namespace {

// Runs each entry in the harness, with only the options it needs beside the source and the
// destination.
TEST(PagelessPDFInputs, EveryToolEntryAnswersNoWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    // qpdf --empty writes a valid PDF that has no pages; the test needs it to exit with 0.
    ASSERT_EQ(testsupport::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--empty"), empty}).exitCode, 0);
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const struct {
        const char* entry;
        const char* options;
    } cases[] = {
        {"RasterizePDFPages", R"("outputType": 7, "dpi": 72)"},
        {"ExtractPDFImages", R"("outputType": 7)"},
        {"ExtractPDFText", R"("textFormat": 1, "fileExtension": "txt")"},
    };
    // One job file is rewritten for each entry, and the same out folder is reused, so a file left
    // by one entry fails the empty-folder check for that entry and every later one.
    for (const auto& c : cases) {
        const QString job = dir.filePath(QStringLiteral("job.json"));
        ASSERT_TRUE(testsupport::WriteFile(job, QStringLiteral(R"({"entry": "%1", "options": {"sourceURL": "%2",
            "destinationURL": "%3", %4}})")
                                                    .arg(QLatin1String(c.entry), empty, out, QLatin1String(c.options))
                                                    .toUtf8()));
        const testsupport::ToolResult run = testsupport::RunTool(testsupport::HarnessPath(), {job});
        EXPECT_EQ(run.exitCode, 1) << c.entry;
        // endsWith makes result NO the last line printed to standard output.
        EXPECT_TRUE(run.out.endsWith("result NO\n")) << c.entry;
        // The reason is expected after "failed: " and the source path.
        EXPECT_TRUE(run.err.contains(("failed: " + empty + ": the document has no pages\n").toUtf8()))
            << c.entry << ": " << run.err.toStdString();
        EXPECT_TRUE(testsupport::ListFolder(out).isEmpty()) << c.entry;
    }
}

}  // namespace
