// pagloom-engine's own answers: --help names every entry point, every field its readers take and the codes
// of the coded fields; --version prints the version; an unknown option is refused with a hint.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include "TestSupport.h"

TEST(EngineHelpTest, HelpNamesEveryEntryItsFieldsAndTheCodes) {
    // The engine binary is run with --help. The usage must go to standard output, with an empty
    // standard error and exit code 0.
    const testsupport::ToolResult help = testsupport::RunTool(testsupport::HarnessPath(), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
    const QString text = QString::fromUtf8(help.out);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Usage: pagloom-engine JOB.json")));
    for (const char* entry : {"ConvertAllToPDF", "ConvertImageFile", "RenderImageFile", "RasterizePDFPages",
                              "ExtractPDFImages", "ExtractPDFText"})
        EXPECT_TRUE(text.contains(QStringLiteral("\n%1 - ").arg(QLatin1String(entry)))) << entry;
    // The fields the job readers take, each named as the job names it.
    for (const char* field :
         {"sourceURLs", "FileType", "FilePath", "Angle", "Password", "destinationURL", "saveAsSinglePDF",
          "addFileBookmarks", "pageWidth", "bottomMargin", "orientation", "scalePercent", "pageSizeOption",
          "imageEncodingType", "compressionQuality", "colorModel", "downsampleDPI", "centerHorizontally",
          "overrideRichText", "textAttributes", "pdfWriteOptions", "EncryptionKeyLength", "outputType", "dpi",
          "keepMetadata", "fileAttributes", "rotation", "flipFlags", "returnImage", "resize", "textStamp",
          "imageStamp", "hasTextStamp", "outputBaseName", "password", "pageRangeMode", "firstPage", "lastPage",
          "useOutputSize", "offsetPageNumbers", "replaceExisting", "concurrentPages", "fileExtension",
          "textFormat", "onePerPage", "cancelAfter"})
        EXPECT_TRUE(text.contains(QLatin1String(field))) << field;
    // Each coded field with its codes.
    const struct {
        // Each line is matched as a substring, so its column spacing is checked too. Fragments
        // such as "4 JPEG," only need to appear somewhere within a longer list.
        const char* line;
    } codes[] = {
        {"FileType            1 image, 2 text document"},
        {"4 JPEG,"},
        {"24 WebP"},
        {"colorModel          0 keep the source's, 1 RGB, 2 CMYK, 3 grey"},
        {"pageSizeOption      0 the image's own size, 1 the given paper size"},
        {"orientation         0 portrait, 1 landscape"},
        {"textFormat          1 plain text UTF-8, 2 plain text UTF-16, 3 RTF, 4 RTFD"},
        {"7 OpenDocument text"},
    };
    for (const auto& code : codes) EXPECT_TRUE(text.contains(QString::fromUtf8(code.line))) << code.line;
}

TEST(EngineHelpTest, VersionAndUnknownOptions) {
    const testsupport::ToolResult version = testsupport::RunTool(testsupport::HarnessPath(), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The whole output must be one line: the name, then two or three dot-separated numbers, then a
    // newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pagloom-engine \\d+\\.\\d+(\\.\\d+)?\n$"))
                    .match(QString::fromUtf8(version.out))
                    .hasMatch())
        << version.out.toStdString();

    // An unknown option, no argument at all and two job files are all refused.
    for (const QStringList& arguments : {QStringList{"--bogus"}, QStringList{}, QStringList{"a.json", "b.json"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const testsupport::ToolResult refused = testsupport::RunTool(testsupport::HarnessPath(), arguments);
        // Every refusal exits with 2, writes nothing to standard output and puts the hint on
        // standard error.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_TRUE(refused.err.contains("Try 'pagloom-engine --help'")) << refused.err.toStdString();
    }
}
