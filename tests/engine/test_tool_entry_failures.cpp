// The engine's tool entry points record why they fail, as the export drivers do: a source that is missing or
// not what it claims, and a destination that cannot be written (blamed by its own path).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "ConversionOptions.h"
#include "Failure.h"
#include "ImageConversionOptions.h"
#include "ImagePageComposer.h"
#include "TestSupport.h"

namespace {

// Each test gets a fresh temporary folder holding a 20 × 10 PNG, a text file and a plain file
// named "blocker". Any path under "blocker" can then only fail with the system's "Not a directory"
// error.
class ToolEntryFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        ASSERT_TRUE(picture.save(path("photo.png")));
        ASSERT_TRUE(testsupport::WriteFile(path("notes.txt"), "Some words.\n"));
        // "blocker" must be a regular file, not a folder. Writing "blocker/out.png" or
        // "blocker/all.pdf" then fails inside the system call, and the expected reasons quote that
        // error text.
        ASSERT_TRUE(testsupport::WriteFile(path("blocker"), "a file, not a folder"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The options structs take file URLs rather than paths, so every fixture name is turned into a
    // local-file URL.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // The reason an entry point records, run off the main thread (the list entries report progress there);
    // empty when it succeeds.
    static std::string ReasonOf(const std::function<bool()>& entry) {
        // The reason starts as "(succeeded)" and is replaced only when entry returns false. A call
        // that unexpectedly succeeds then shows that text in the failed EXPECT, not an empty
        // string.
        std::string reason = "(succeeded)";
        // reason is captured by reference and read after RunOffMainThread returns, so the call
        // must have finished by then.
        testsupport::RunOffMainThread([&] {
            // The scope is created on the same thread that calls entry, and its reason is read
            // before the scope is destroyed.
            FailureScope scope;
            if (!entry()) reason = scope.reason().toStdString();
        });
        return reason;
    }

    QTemporaryDir dir;
};

TEST_F(ToolEntryFailuresTest, ImageToolsBlameTheSourceOrTheDestination) {
    // Both lambdas fill the options in the same way, so the two tools see identical input and
    // differ only in the entry point called.
    const auto convert = [&](const QString& source, const QString& destination) {
        ImageConversionOptions options;
        options.sourceURL = url(source);
        options.destinationURL = url(destination);
        options.outputType = 7;
        return ReasonOf([&] { return ConvertImageFile(&options); });
    };
    const auto render = [&](const QString& source, const QString& destination) {
        ImageConversionOptions options;
        options.sourceURL = url(source);
        options.destinationURL = url(destination);
        options.outputType = 7;
        return ReasonOf([&] { return RenderImageFile(&options); });
    };
    // The three failure kinds are a missing source, a source that is not an image, and a
    // destination that cannot be written. The last is blamed by its full path followed by the
    // system's error text.
    EXPECT_EQ(convert("gone.png", "out.png"), "no such file");
    EXPECT_EQ(convert("notes.txt", "out.png"), "not an image file of a known type");
    EXPECT_EQ(convert("photo.png", "blocker/out.png"),
              "cannot write " + path("blocker/out.png").toStdString() + ": Not a directory");
    EXPECT_EQ(render("gone.png", "out.png"), "no such file");
    EXPECT_EQ(render("photo.png", "blocker/out.png"),
              "cannot write " + path("blocker/out.png").toStdString() + ": Not a directory");
    // A default-built options struct has no source URL, which yields a separate reason from a null
    // options pointer.
    ImageConversionOptions none;
    EXPECT_EQ(ReasonOf([&] { return ConvertImageFile(&none); }), "no source file was given");
    EXPECT_EQ(ReasonOf([] { return ConvertImageFile(nullptr); }), "no options were given");
}

TEST_F(ToolEntryFailuresTest, ListToolsBlameTheSourceOrTheDestination) {
    const auto compose = [&](const QString& source, const QString& destination, bool single) {
        // The options keep only a pointer to this list, so the list must outlive the call; here
        // both live inside the lambda.
        const QList<SourceEntryMap> entries{{{kSourceFilePathKey, url(source)}}};
        ImagePageConversionOptions options;
        options.saveAsSinglePDF = single ? 1 : 0;
        options.imageEncodingType = 4;
        options.compressionQuality = 0.8;
        options.scalePercent = 100;
        options.sourceURLs = &entries;
        options.destinationURL = url(destination);
        return ReasonOf([&] { return ComposeImagesIntoPDF(&options); });
    };
    const auto print = [&](const QString& source, const QString& destination, bool single) {
        const QList<SourceEntryMap> entries{{{kSourceFilePathKey, url(source)}}};
        OrvinetConversionOptions options;
        options.saveAsSinglePDF = single ? 1 : 0;
        options.pageWidth = 612;
        options.pageHeight = 792;
        options.sourceURLs = &entries;
        options.destinationURL = url(destination);
        return ReasonOf([&] { return PrintDocumentsToPDF(&options); });
    };
    ASSERT_TRUE(QDir().mkpath(path("out")));
    EXPECT_EQ(compose("gone.png", "out", false), "no such file");
    EXPECT_EQ(compose("notes.txt", "out/all.pdf", true), "not an image file of a known type");
    EXPECT_EQ(compose("photo.png", "blocker/all.pdf", true),
              "cannot write " + path("blocker/all.pdf").toStdString() + ": Not a directory");
    EXPECT_EQ(print("gone.txt", "out", false), "no such file");
    EXPECT_EQ(print("notes.txt", "blocker/all.pdf", true),
              "cannot write " + path("blocker/all.pdf").toStdString() + ": Not a directory");
    // In per-file mode, "blocker" is treated as the output folder. The reason blames the derived
    // path blocker/notes.pdf, not the folder given.
    EXPECT_EQ(print("notes.txt", "blocker", false),
              "cannot write " + path("blocker/notes.pdf").toStdString() + ": Not a directory");
    EXPECT_EQ(ReasonOf([] { return ComposeImagesIntoPDF(nullptr); }), "no options were given");
    EXPECT_EQ(ReasonOf([] { return PrintDocumentsToPDF(nullptr); }), "no options were given");
    EXPECT_TRUE(testsupport::ListFolder(path("out")).isEmpty());
}

}  // namespace
