// The image tools: ConvertImageFile (every representation re-encoded: numbered files in a folder, one
// multi-page PDF, WebP through the encoding front end, the bitmap writer), RenderImageFile (rendered and
// written or handed back), the list entry points' null records, and the harness entries. Outputs are read
// back with pdfinfo, qpdf, tiffinfo, identify, webpinfo and dwebp.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "EngineFixtures.h"
#include "ImageConversionOptions.h"
#include "ImagePageComposer.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "TestSupport.h"

using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunTool;

namespace {

class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("tmp"));
        // Scratch files of the WebP road must not outlive the call.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
    }
    void TearDown() override {
        EXPECT_EQ(ListFolder(Path("tmp")), QStringList());
        qputenv("TMPDIR", m_oldTmp);
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QUrl Url(const QString& name) const { return QUrl::fromLocalFile(Path(name)); }

    // A 60 x 40 picture with a 150-dpi resolution; alpha 128 on its right half when asked.
    QString WritePNG(const QString& name, QRgb color = qRgb(200, 30, 40), bool halfTransparent = false) {
        QImage image(60, 40, QImage::Format_ARGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                image.setPixel(x, y, qRgba(qRed(color), qGreen(color), qBlue(color), halfTransparent && x >= 30 ? 128 : 255));
        image.setDotsPerMeterX(5906);  // 150 dpi
        image.setDotsPerMeterY(5906);
        EXPECT_TRUE(image.save(Path(name), "PNG"));
        return Path(name);
    }
    // A TIFF of three pages (red, green, blue) made by the TIFF tools.
    QString WriteThreePageTIFF(const QString& name) {
        QStringList pages;
        const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < 3; ++i) {
            const QString page = Path(QStringLiteral("page%1.tif").arg(i));
            QImage image(30 + 10 * i, 20, QImage::Format_RGB32);
            image.fill(colors[i]);
            EXPECT_TRUE(image.save(page, "TIFF"));
            pages << page;
        }
        EXPECT_EQ(RunTool("tiffcp", pages + QStringList{Path(name)}).exitCode, 0);
        for (const QString& page : pages) QFile::remove(page);
        return Path(name);
    }

    static ImageConversionOptions Options(const QUrl& source, const QUrl& destination, int type, double quality = 0.8) {
        ImageConversionOptions options;
        options.sourceURL = source;
        options.destinationURL = destination;
        options.outputType = type;
        options.compressionQuality = quality;
        return options;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
};

QSizeF DPIOf(const QString& path) {
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(QUrl::fromLocalFile(path));
    if (!source) return {};
    const ImageFrameInfo info = source->frameInfo(0);
    return {info.dpiX, info.dpiY};
}

}  // namespace

// Each call below must return false: a null options pointer, a missing destination, a missing
// source, and a source that cannot be decoded.
TEST_F(ImageToolsTest, MissingFieldsAnswerNoBeforeAnythingIsWritten) {
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png"));
    EXPECT_FALSE(ConvertImageFile(nullptr));
    EXPECT_FALSE(RenderImageFile(nullptr));
    EXPECT_FALSE(ComposeImagesIntoPDF(nullptr));
    EXPECT_FALSE(PrintDocumentsToPDF(nullptr));
    // Output type 7 maps to the bitmap writer's PNG type in BitmapWriterSettings, so these cases
    // fail on the empty URLs and not on the format.
    ImageConversionOptions noDestination = Options(png, QUrl(), 7);
    EXPECT_FALSE(ConvertImageFile(&noDestination));
    EXPECT_FALSE(RenderImageFile(&noDestination));
    ImageConversionOptions noSource = Options(QUrl(), Url("out.png"), 7);
    EXPECT_FALSE(ConvertImageFile(&noSource));
    EXPECT_FALSE(RenderImageFile(&noSource));
    // The file has a picture extension but text contents, so any failure has to come from decoding
    // and not from the name.
    testsupport::WriteFile(Path("notes.png"), "not a picture\n");
    ImageConversionOptions unreadable = Options(Url("notes.png"), Url("out.png"), 7);
    EXPECT_FALSE(ConvertImageFile(&unreadable));
    EXPECT_FALSE(RenderImageFile(&unreadable));
    // A format nothing writes, or a folder that does not exist: nothing appears.
    ImageConversionOptions pict = Options(png, Url("out.pict"), 14);
    EXPECT_FALSE(ConvertImageFile(&pict));
    ImageConversionOptions nowhere = Options(png, Url("missing/out.png"), 4);
    EXPECT_FALSE(ConvertImageFile(&nowhere));
    // This listing shows that none of the failed calls left an output file or folder behind. "tmp"
    // is the scratch folder that TearDown also expects to be empty.
    EXPECT_EQ(ListFolder(m_dir.path()), (QStringList{"in.png", "notes.png", "tmp"}));
}

TEST_F(ImageToolsTest, ConvertKeepsOrSetsTheResolution) {
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png"));
    // In each row, dpi 0 asks the conversion to keep the source's 150 dpi, and a nonzero dpi is
    // the resolution the written file must report.
    struct Case {
        const char* name;
        int type;
        qint64 dpi;
        double expected;
    };
    const Case cases[] = {
        {"keep.png", 7, 0, 150},   // the bitmap writer on the source's pixels
        {"keep.tif", 10, 0, 150},
        {"keep.jpg", 4, 0, 150},
        {"set.jpg", 4, 300, 300},  // rendered and encoded at the asked resolution
        {"set.png", 7, 300, 300},
    };
    // SCOPED_TRACE adds the row's file name to each failure. The ASSERT stops at the first
    // conversion that fails, because reading back a file that was never written would only add
    // noise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageConversionOptions options = Options(png, Url(c.name), c.type);
        options.dpi = c.dpi;
        ASSERT_TRUE(ConvertImageFile(&options));
        const QSizeF dpi = DPIOf(Path(c.name));
        EXPECT_NEAR(dpi.width(), c.expected, 0.05);
        EXPECT_NEAR(dpi.height(), c.expected, 0.05);
    }
    // Output type 10 must give an LZW-compressed TIFF, which matches the {TIFF} Compression value
    // 5 checked in BitmapWriterSettings.
    EXPECT_TRUE(QString::fromUtf8(RunTool("tiffinfo", {Path("keep.tif")}).out).contains("Compression Scheme: LZW"));
    // This checks that keep.jpg begins with the JPEG start marker, so its contents are JPEG and
    // not just its extension.
    EXPECT_TRUE(ReadFile(Path("keep.jpg")).startsWith("\xFF\xD8\xFF"));
}

// A three-page source converted to a single PNG destination gives a folder named after the
// destination's base name. It holds "scan.png" for page one, then "scan 1.png" and "scan 2.png".
TEST_F(ImageToolsTest, SeveralRepresentationsGoIntoANumberedFolder) {
    const QUrl tiff = QUrl::fromLocalFile(WriteThreePageTIFF("scan.tif"));
    // The destination's parent folder has to exist; the first test shows that a missing folder
    // makes the conversion fail.
    QDir().mkpath(Path("out"));
    ImageConversionOptions options = Options(tiff, Url("out/scan.png"), 7);
    ASSERT_TRUE(ConvertImageFile(&options));
    EXPECT_EQ(ListFolder(Path("out")), QStringList{"scan"});
    EXPECT_EQ(ListFolder(Path("out/scan")), (QStringList{"scan 1.png", "scan 2.png", "scan.png"}));
    // Page three was made 30 + 10 × 2 = 50 pixels wide and filled blue, so this width and colour
    // identify "scan 2.png" as the third page.
    EXPECT_EQ(QImage(Path("out/scan/scan 2.png")).width(), 50);  // the third page
    EXPECT_EQ(QImage(Path("out/scan/scan 2.png")).pixel(5, 5), qRgb(0, 0, 255));

    // Names already taken in the folder are never overwritten: the next free numbers are used.
    options.destinationURL = Url("out/scan.jpg");
    ASSERT_TRUE(ConvertImageFile(&options));
    EXPECT_EQ(ListFolder(Path("out/scan")),
              (QStringList{"scan 1.jpg", "scan 1.png", "scan 2.jpg", "scan 2.png", "scan.jpg", "scan.png"}));
    // The PNG names scan, scan 1 and scan 2 are already taken, so the three pages become 3, 4 and
    // 5. The check on "scan 5.png" shows the numbering carries on past every taken name.
    options.destinationURL = Url("out/scan.png");
    ASSERT_TRUE(ConvertImageFile(&options));
    EXPECT_TRUE(QFile::exists(Path("out/scan/scan 5.png")));
}

// Output type 8 writes one PDF. A three-page TIFF must give three pages in that single file and no
// numbered folder.
TEST_F(ImageToolsTest, PDFOutputHoldsOnePagePerRepresentation) {
    const QUrl tiff = QUrl::fromLocalFile(WriteThreePageTIFF("scan.tif"));
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png"));
    ImageConversionOptions three = Options(tiff, Url("three.pdf"), 8);
    ASSERT_TRUE(ConvertImageFile(&three));
    ImageConversionOptions one = Options(png, Url("one.pdf"), 8);
    ASSERT_TRUE(ConvertImageFile(&one));
    // An exit code of 0 from qpdf --check means the file's PDF structure is valid.
    for (const char* name : {"three.pdf", "one.pdf"}) EXPECT_EQ(RunTool("qpdf", {"--check", Path(name)}).exitCode, 0);
    EXPECT_EQ(enginetest::PdfInfoField(Path("three.pdf"), "Pages"), "3");
    EXPECT_EQ(enginetest::PdfInfoField(Path("one.pdf"), "Pages"), "1");
    // 60 x 40 pixels at the source's 150 dpi: 28.8 x 19.2 points.
    EXPECT_TRUE(enginetest::PdfInfoField(Path("one.pdf"), "Page size").startsWith("28.8 x 19.2 pts"));
    // pdfimages -list prints one line per embedded image. Three " rgb " entries mean each page
    // carries one RGB image.
    const QString images = QString::fromUtf8(RunTool("pdfimages", {"-list", Path("three.pdf")}).out);
    EXPECT_EQ(images.count(" rgb "), 3) << qPrintable(images);
    EXPECT_FALSE(QDir(Path("three")).exists());  // pages, not a folder
}

// Output type 24 goes through the WebP encoding front end. Quality 1.0 must give a lossless file,
// and 0.75 a lossy one.
TEST_F(ImageToolsTest, WebPOutputIsLosslessAtFullQuality) {
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png", qRgb(255, 0, 0), true));
    // Mode 0600 is handed over through fileAttributes and must end up on the written file. The
    // std::filesystem check expects owner read and write only.
    const QVariantMap attributes{{QStringLiteral("NSFilePosixPermissions"), 0600}};
    struct Case {
        const char* name;
        double quality;
        const char* format;
    };
    for (const Case& c : {Case{"full.webp", 1.0, "Format: Lossless"}, Case{"lossy.webp", 0.75, "Format: Lossy"}}) {
        SCOPED_TRACE(c.name);
        ImageConversionOptions options = Options(png, Url(c.name), 24, c.quality);
        // fileAttributes stores a pointer, so the map is declared outside the loop and stays alive
        // for every call that uses it.
        options.fileAttributes = &attributes;
        ASSERT_TRUE(ConvertImageFile(&options));
        const QString info = QString::fromUtf8(RunTool("webpinfo", {Path(c.name)}).out);
        EXPECT_TRUE(info.contains(QLatin1String(c.format))) << qPrintable(info);
        EXPECT_EQ(std::filesystem::status(Path(c.name).toStdString()).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // The half-transparent half keeps its colour and opacity (straight alpha all the way).
    const auto pam = RunTool("dwebp", {Path("full.webp"), "-pam", "-o", Path("full.pam")});
    ASSERT_EQ(pam.exitCode, 0);
    const QByteArray bytes = ReadFile(Path("full.pam"));
    const qsizetype data = bytes.indexOf("ENDHDR\n") + 7;
    // The offset is (row × width + column) × 4 = (5 × 60 + 45) × 4 = 1380 bytes past the header.
    // Column 45 lies in the half that WritePNG gave alpha 128.
    const qsizetype pixel = data + (5 * 60 + 45) * 4;  // row 5, column 45
    // The expected bytes are red 255, green 0, blue 0 and alpha 128. Premultiplied storage would
    // have cut red to about half, so a full red channel shows straight alpha.
    EXPECT_EQ(QByteArray(bytes.constData() + pixel, 4), QByteArray("\xFF\x00\x00\x80", 4));
}

TEST_F(ImageToolsTest, RenderHandsBackOrWritesTheRenderedImage) {
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png"));
    // There is no destination and returnImage is set, so RenderImageFile must hand back the image
    // and write nothing.
    ImageConversionOptions back = Options(png, QUrl(), 4);
    back.returnImage = 1;
    back.rotation = 90;
    // A 50 percent resize turns 60 × 40 into 30 × 20, and the 90-degree rotation then swaps this
    // to 20 × 30.
    back.resize.resize = 1;
    back.resize.unit = SizeUnitPercent;
    back.resize.width = 50;
    back.resize.height = 50;
    ASSERT_TRUE(RenderImageFile(&back));
    ASSERT_TRUE(back.resultImage);
    EXPECT_EQ(back.resultImage->width, 20);  // 30 x 20, turned a quarter
    EXPECT_EQ(back.resultImage->height, 30);
    EXPECT_EQ(ListFolder(m_dir.path()), (QStringList{"in.png", "tmp"}));

    // The copy keeps the rotation and resize. resultImage is cleared so that the check below shows
    // the write path leaves it empty.
    ImageConversionOptions written = back;
    written.returnImage = 0;
    written.resultImage.reset();
    written.destinationURL = Url("small.png");
    written.outputType = 7;
    written.dpi = 600;  // plays no part in rendering
    ASSERT_TRUE(RenderImageFile(&written));
    EXPECT_FALSE(written.resultImage);
    const QImage small(Path("small.png"));
    EXPECT_EQ(small.size(), QSize(20, 30));
    // The written PNG keeps the source's 150 dpi, even though dpi was set to 600 above.
    EXPECT_NEAR(DPIOf(Path("small.png")).width(), 150, 0.05);

    // A rendered PDF is one page showing the image at its printed size: 20 x 30 pixels at 150 dpi.
    ImageConversionOptions pdf = written;
    pdf.destinationURL = Url("small.pdf");
    pdf.outputType = 8;
    ASSERT_TRUE(RenderImageFile(&pdf));
    EXPECT_EQ(RunTool("qpdf", {"--check", Path("small.pdf")}).exitCode, 0);
    EXPECT_EQ(enginetest::PdfInfoField(Path("small.pdf"), "Pages"), "1");
    // The page size is 20 / 150 × 72 = 9.6 points wide and 30 / 150 × 72 = 14.4 points high.
    EXPECT_TRUE(enginetest::PdfInfoField(Path("small.pdf"), "Page size").startsWith("9.6 x 14.4 pts"))
        << enginetest::PdfInfoField(Path("small.pdf"), "Page size").toStdString();
}

// Each output code must map to one bitmap writer file type and to a property map with at most one
// key. Codes 0 and 24 fall back to JPEG with no properties.
TEST(ImageRenderJobConvert, BitmapWriterSettings) {
    struct Case {
        int type;
        BitmapFileType file;
        const char* property;  // the one property, or none
    };
    const Case cases[] = {
        {2, BitmapFileType::GIF, nullptr},       {3, BitmapFileType::JPEG2000, "LossyCompressionQuality"},
        {4, BitmapFileType::JPEG, "LossyCompressionQuality"}, {7, BitmapFileType::PNG, nullptr},
        {10, BitmapFileType::TIFF, "{TIFF}"},    {13, BitmapFileType::TIFF, "{TIFF}"},
        {23, BitmapFileType::TIFF, "{TIFF}"},    {11, BitmapFileType::BMP, nullptr},
        {0, BitmapFileType::JPEG, nullptr},      {24, BitmapFileType::JPEG, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageRenderJob job;
        job.outputType = c.type;
        // The quality is compared with double(0.3f) below, because the stored property is expected
        // to equal 0.3 after a round trip through float.
        job.compressionQuality = 0.3;
        EXPECT_EQ(job.BitmapFileTypeForOutputType(), c.file);
        const QVariantMap properties = job.GetBitmapRepProperties();
        // Comparing the full key list makes sure no other property is added.
        EXPECT_EQ(properties.keys(), c.property ? QStringList{c.property} : QStringList());
        if (c.type == 10) {
            // In the TIFF standard, compression value 5 is LZW.
            EXPECT_EQ(properties.value("{TIFF}").toMap().value("Compression").toInt(), 5);
        }
        if (c.type == 4) {
            EXPECT_EQ(properties.value("LossyCompressionQuality").toDouble(), double(0.3f));
        }
    }
}

// ImageRenderJob is used directly here: OpenImage must come before EncodeFirstRepresentation. With
// useSourceResolution set, encoding must fill horizontalDPI with the source's 150.
TEST_F(ImageToolsTest, FirstRepresentationAndPDFPages) {
    const QUrl png = QUrl::fromLocalFile(WritePNG("in.png"));
    ImageRenderJob job;
    ASSERT_TRUE(job.OpenImage(png));
    job.outputType = 7;
    job.useSourceResolution = true;
    QByteArray data;
    ASSERT_TRUE(job.EncodeFirstRepresentation(&data));
    EXPECT_TRUE(data.startsWith("\x89PNG"));
    EXPECT_NEAR(job.horizontalDPI, 150, 0.05);

    // The PDF has two pages, the second with a rotation of 90; the size checks below depend on it.
    ASSERT_TRUE(enginetest::WritePDF(Path("report.pdf"), 2, {0, 90}));
    QDir().mkpath(Path("pages"));
    ImageRenderJob pages;
    ASSERT_TRUE(pages.OpenPDFImageRep(Url("report.pdf")));
    // The destination is a folder. Page files are named from the PDF's base name plus a
    // three-digit page number that starts at 1.
    pages.SetOutputSettings(7, Url("pages"), 1.0);
    ASSERT_TRUE(pages.ConvertPDFImageRepPages());
    EXPECT_EQ(ListFolder(Path("pages")), (QStringList{"report-001.png", "report-002.png"}));
    EXPECT_EQ(QImage(Path("pages/report-001.png")).size(), QSize(1224, 1584));  // twice the 612 x 792 page
    EXPECT_EQ(QImage(Path("pages/report-002.png")).size(), QSize(1584, 1224));  // turned
}

// The harness runs as a separate process with a JSON job file. It prints an optional "image" line
// and then a "result" line. The exit code is 0 for YES and 1 for NO, and 2 for the relative-path
// case.
TEST_F(ImageToolsTest, HarnessRunsTheImageEntries) {
    const QString png = WritePNG("in.png");
    const auto run = [&](const QJsonObject& job) {
        testsupport::WriteFile(Path("job.json"), QJsonDocument(job).toJson());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(Path("runtime"));
        // The runtime folder gets owner-only permissions (0700), which is what the XDG base
        // directory rules ask of a runtime folder.
        QFile::setPermissions(Path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", Path("runtime"));
        process.setProcessEnvironment(env);
        process.start(testsupport::HarnessPath(), {Path("job.json")});
        process.waitForFinished(60000);
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };
    // The dpi of 72 passed in the JSON must reach the TIFF writer, as the DPIOf check below shows.
    auto [code, out] = run({{"entry", "ConvertImageFile"},
                            {"options", QJsonObject{{"sourceURL", png}, {"destinationURL", Path("out.tif")},
                                                    {"outputType", 10}, {"dpi", 72}}}});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "result YES\n");
    EXPECT_NEAR(DPIOf(Path("out.tif")).width(), 72, 0.05);

    // When an image is asked back, the harness prints its width and height on an "image" line
    // before the result line.
    std::tie(code, out) = run(
        {{"entry", "RenderImageFile"},
         {"options", QJsonObject{{"sourceURL", png}, {"returnImage", 1}, {"outputType", 4},
                                 {"resize", QJsonObject{{"resize", 1}, {"unit", 2}, {"width", 12}, {"height", 8}}}}}});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "image 12 8\nresult YES\n");

    // This job has only a source: no destination and no image asked back.
    std::tie(code, out) = run({{"entry", "RenderImageFile"}, {"options", QJsonObject{{"sourceURL", png}}}});
    EXPECT_EQ(code, 1);  // no destination and no image asked back
    EXPECT_EQ(out, "result NO\n");

    // A relative source path gives exit code 2, which is kept apart from the NO answer's 1.
    std::tie(code, out) = run({{"entry", "ConvertImageFile"}, {"options", QJsonObject{{"sourceURL", "in.png"}}}});
    EXPECT_EQ(code, 2);  // a relative path
    QFile::remove(Path("job.json"));
    QFile::remove(Path("out.tif"));
}
