// The time bound on each page of page rendering and image extraction: a page whose work never ends in any
// useful time is stopped, gets no file, fails the entry with its page number, and the pages around it are
// still written. Each slow page costs the bound itself (a fraction of a second here), never the work.
//
// Slow pages, all from files of a few hundred KB at most:
// - forms that draw (or list) the next form ten times, eight or nine deep: 10^8 glyphs to draw, 10^9 paths
//   through the resources to walk;
// - a 1024 x 1024 DeviceN image whose tint transform is a long calculator program, evaluated per pixel;
// - a content stream of a million operators (15 MB decoded, about 4 s to parse) before its one inline
//   image.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "Failure.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "PDFImageExtractor.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

using testsupport::ListFolder;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

const QRectF kBox(0, 0, 200, 200);

// Flate data of bytes (zlib's format: qCompress's output without its length prefix).
std::string Deflated(const std::string& bytes) {
    const QByteArray packed = qCompress(QByteArray::fromStdString(bytes), 6);
    return packed.mid(4).toStdString();
}

QPDFObjectHandle SmallImage(testsupport::TestPDFBuilder& builder) {
    std::string pixels;
    for (int i = 0; i < 8 * 8; ++i) pixels += {char(i * 4), char(255 - i * 4), char(0x80)};
    return builder.image("<< /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", pixels);
}

// Three pages; page 2 draws 10^8 glyphs through nested forms, pages 1 and 3 a square and a line of text.
QByteArray SlowToDrawDocument() {
    testsupport::TestPDFBuilder builder;
    const QPDFObjectHandle font = builder.font("Helvetica");
    const QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary(
        {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}});
    const QPDFObjectHandle glyphs = builder.nestedForms(8, "BT /F1 1 Tf 10 10 Td (x) Tj ET", fonts, kBox, true);
    for (int page = 1; page <= 3; ++page) {
        testsupport::TestPDFPage spec;
        spec.media = kBox;
        spec.fonts = {{"/F1", font}};
        if (page == 2) {
            spec.xobjects = {{"/X", glyphs}};
            spec.content = "/X Do";
        } else {
            spec.content = "0 0 1 rg 20 20 60 60 re f BT /F1 14 Tf 20 150 Td (Page " + std::to_string(page) +
                           ") Tj ET";
        }
        builder.addPage(spec);
    }
    return builder.bytes();
}

// Six pages. Pages 1, 3 and 6 draw one 8 x 8 image each; page 2 lists forms nine deep, ten to a level (no
// image at the bottom); page 4 draws the slow DeviceN image; page 5 runs a million operators before its
// inline image.
QByteArray SlowToExtractDocument() {
    testsupport::TestPDFBuilder builder;
    const QPDFObjectHandle small = SmallImage(builder);
    const QPDFObjectHandle forms = builder.nestedForms(9, "0 0 m", QPDFObjectHandle(), kBox, false);

    std::string program = "{ add 0.5 mul";
    for (int i = 0; i < 500; ++i) program += " dup mul 1 exch sub";
    program += " }";
    const QPDFObjectHandle tint = builder.stream(
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", program);
    std::string tints;
    tints.reserve(1024 * 1024 * 2);
    for (int k = 0; k < 1024 * 1024; ++k) tints += {char(k % 251), char(k % 241)};
    QPDFObjectHandle deviceN = builder.image(
        "<< /Width 1024 /Height 1024 /BitsPerComponent 8 /Filter /FlateDecode >>", Deflated(tints));
    deviceN.getDict().replaceKey(
        "/ColorSpace",
        QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/DeviceN"),
                                    QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/A"),
                                                                QPDFObjectHandle::newName("/B")}),
                                    QPDFObjectHandle::newName("/DeviceGray"), tint}));

    std::string operators;
    operators.reserve(16 << 20);
    for (int i = 0; i < 1000000; ++i) operators += "1 0 0 1 0 0 cm\n";
    operators += "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI\n";

    for (int page = 1; page <= 6; ++page) {
        testsupport::TestPDFPage spec;
        spec.media = kBox;
        switch (page) {
        case 2:
            spec.xobjects = {{"/X", forms}};
            spec.content = "/X Do";
            break;
        case 4:
            spec.xobjects = {{"/N", deviceN}};
            spec.content = "100 0 0 100 0 0 cm /N Do";
            break;
        case 5:
            break;  // its content is set below
        default:
            spec.xobjects = {{"/Im", small}};
            spec.content = "80 0 0 80 0 0 cm /Im Do";
        }
        QPDFObjectHandle object = builder.addPage(spec);
        if (page == 5)
            object.replaceKey("/Contents", builder.stream("<< /Filter /FlateDecode >>", Deflated(operators)));
    }
    return builder.bytes();
}

struct EntryRun {
    testsupport::ToolResult result;
    QStringList files;
};

// The entry in a child harness with PAGLOOM_PAGE_SECONDS=seconds, writing into a fresh folder out.
EntryRun RunEntry(const QTemporaryDir& folder, const QString& out, const QString& entry, const QString& options,
                  const QString& seconds) {
    EXPECT_TRUE(QDir().mkpath(out));
    const QString job = folder.filePath(QStringLiteral("job.json"));
    EXPECT_TRUE(WriteFile(job, QStringLiteral(R"({"entry": "%1", "options": {%2}})").arg(entry, options).toUtf8()));
    EntryRun run;
    run.result = RunTool(QStringLiteral("env"), {QStringLiteral("PAGLOOM_PAGE_SECONDS=") + seconds,
                                                 testsupport::HarnessPath(), job});
    run.files = ListFolder(out);
    return run;
}

// Serially, on page threads and into one multi-page TIFF: NO naming page 2, whose drawing is stopped; pages
// 1 and 3 are written whole and as pdftoppm draws them.
TEST(ToolPageBound, RenderingStopsTheSlowPageAndWritesTheOthers) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("slow.pdf"));
    ASSERT_TRUE(WriteFile(pdf, SlowToDrawDocument()));
    const QString reference = folder.filePath(QStringLiteral("reference"));
    const QStringList pdftoppm{QStringLiteral("-cropbox"), QStringLiteral("-r"),          QStringLiteral("144"),
                               QStringLiteral("-png"),     QStringLiteral("-f"),          QStringLiteral("3"),
                               QStringLiteral("-singlefile"), pdf, reference};
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), pdftoppm).exitCode, 0);
    const QImage third = QImage(reference + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB888);

    const struct {
        const char* what;
        int outputType;
        int concurrent;
        QStringList files;
    } cases[] = {
        {"serial", ImageTypePNG, 0, {QStringLiteral("slow-1.png"), QStringLiteral("slow-3.png")}},
        {"page threads", ImageTypePNG, 1, {QStringLiteral("slow-1.png"), QStringLiteral("slow-3.png")}},
        {"multi-page TIFF", ImageTypeMultiPageTIFF, 0, {QStringLiteral("slow.tiff")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = folder.filePath(QString::fromLatin1(c.what));
        const auto started = std::chrono::steady_clock::now();
        const EntryRun run = RunEntry(folder, out, QStringLiteral("RasterizePDFPages"),
                                      QStringLiteral(R"("sourceURL": "%1", "destinationURL": "%2", "outputType": %3,
                                          "dpi": 144, "concurrentPages": %4)")
                                          .arg(pdf, out)
                                          .arg(c.outputType)
                                          .arg(c.concurrent),
                                      QStringLiteral("0.5"));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(run.result.exitCode, 1) << run.result.err.constData();
        EXPECT_TRUE(run.result.out.endsWith("result NO\n")) << run.result.out.constData();
        EXPECT_TRUE(run.result.err.contains("failed: " + pdf.toUtf8() + ": page 2 took longer than 0.5 s\n"))
            << run.result.err.constData();
        ASSERT_EQ(run.files, c.files);
        if (c.outputType == ImageTypePNG) {
            EXPECT_EQ(QImage(out + QStringLiteral("/slow-1.png")).size(), QSize(400, 400));
            EXPECT_EQ(QImage(out + QStringLiteral("/slow-3.png")).convertToFormat(QImage::Format_RGB888), third);
        } else {
            const auto info = RunTool(QStringLiteral("tiffinfo"), {out + QStringLiteral("/slow.tiff")});
            EXPECT_EQ(info.exitCode, 0) << info.err.constData();
            EXPECT_EQ(info.out.count("TIFF Directory at offset"), 2) << info.out.constData();
            // The pages the file holds, not the three asked for.
            EXPECT_EQ(info.out.count("Page Number: 0-2"), 1) << info.out.constData();
            EXPECT_EQ(info.out.count("Page Number: 1-2"), 1) << info.out.constData();
        }
    }
}

// Each slow page on its own, in process with a bound of 0.1 s: the page is stopped by the check of its kind
// (the walk through forms, the per-pixel conversion, the content parse), not failed for another reason.
TEST(ToolPageBound, ImageExtractionStopsEachKindOfSlowPage) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("slow.pdf"));
    ASSERT_TRUE(WriteFile(pdf, SlowToExtractDocument()));
    for (const int page : {2, 4, 5}) {
        SCOPED_TRACE(page);
        const QString out = folder.filePath(QStringLiteral("page-%1").arg(page));
        ASSERT_TRUE(QDir().mkpath(out));
        PDFImageExtractor extractor;
        ASSERT_TRUE(extractor.OpenPDFDocument(QUrl::fromLocalFile(pdf)));
        extractor.SetOutputSettings(ImageTypePNG, QUrl::fromLocalFile(out), 1.0);
        extractor.SetPageRange(PageRangeSingle, page, page);
        extractor.SetPageLimit(std::chrono::milliseconds(100));
        FailureScope scope;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(extractor.ExtractImages());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(scope.reason(), QStringLiteral("page %1 took longer than 0.1 s").arg(page));
        EXPECT_TRUE(ListFolder(out).isEmpty());
    }
}

// The entry over all six pages: NO naming the first slow page; the images of pages 1, 3 and 6 are written
// whole, the slow pages give none.
TEST(ToolPageBound, ImageExtractionEntryAnswersNoAndKeepsTheOtherPages) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("slow.pdf"));
    ASSERT_TRUE(WriteFile(pdf, SlowToExtractDocument()));
    const QString out = folder.filePath(QStringLiteral("out"));
    const auto started = std::chrono::steady_clock::now();
    const EntryRun run = RunEntry(folder, out, QStringLiteral("ExtractPDFImages"),
                                  QStringLiteral(R"("sourceURL": "%1", "destinationURL": "%2", "outputType": 7,
                                      "outputBaseName": "doc")")
                                      .arg(pdf, out),
                                  QStringLiteral("0.3"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err.constData();
    EXPECT_EQ(run.result.out.count("progress "), 6);
    EXPECT_TRUE(run.result.out.endsWith("result NO\n")) << run.result.out.constData();
    EXPECT_TRUE(run.result.err.contains("failed: " + pdf.toUtf8() + ": page 2 took longer than 0.3 s\n"))
        << run.result.err.constData();
    EXPECT_EQ(run.files, (QStringList{QStringLiteral("doc_Page1_1.png"), QStringLiteral("doc_Page3_1.png"),
                                      QStringLiteral("doc_Page6_1.png")}));
    for (const QString& file : run.files) {
        const QImage image(out + QLatin1Char('/') + file);
        EXPECT_EQ(image.size(), QSize(8, 8)) << file.toStdString();
        EXPECT_EQ(image.pixelColor(1, 0), QColor(4, 251, 0x80)) << file.toStdString();
    }
}

}  // namespace
