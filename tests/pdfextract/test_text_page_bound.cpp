// The time bound on each page of text extraction: a page whose drawing never ends in any useful time is
// stopped inside poppler, fails the entry with its page number, and the pages around it keep their text.
//
// The hostile page draws a form XObject that draws the next one ten times, nine deep: 10^8 words of one
// letter from a file of a few KB (pdftotext does not finish it within minutes). The bound is set low (1 s),
// far above what the ordinary pages need even under AddressSanitizer; ctest's timeout catches a hang.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <optional>

#include "PDFPageTextReader.h"
#include "PDFTextExtractor.h"
#include "PopplerInput.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

constexpr std::chrono::milliseconds kBound{1000};

// pageCount pages of 400 x 400; each shows "Text of page N", except the pages in hostile, which draw the
// nested forms.
QByteArray MakeDocument(int pageCount, const QList<int>& hostile) {
    testsupport::TestPDFBuilder builder;
    const QPDFObjectHandle font = builder.font("Helvetica");
    const QRectF box(0, 0, 400, 400);
    const QPDFObjectHandle resources = QPDFObjectHandle::newDictionary(
        {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}});
    const QPDFObjectHandle form = builder.nestedForms(8, "BT /F1 1 Tf 10 10 Td (x) Tj ET", resources, box, true);
    for (int page = 1; page <= pageCount; ++page) {
        testsupport::TestPDFPage spec;
        spec.media = box;
        spec.fonts = {{"/F1", font}};
        if (hostile.contains(page)) {
            spec.xobjects = {{"/X", form}};
            spec.content = "/X Do";
        } else {
            spec.content = "BT /F1 14 Tf 40 300 Td (Text of page " + std::to_string(page) + ") Tj ET";
        }
        builder.addPage(spec);
    }
    return builder.bytes();
}

QString TextOfPage(int page) { return QStringLiteral("Text of page %1").arg(page); }

// The reader on its own, on one thread (3 pages) and on several (40 pages): the hostile page comes back as
// timed out, without text, in its place; every other page is read.
TEST(PDFTextPageBound, ReaderStopsTheHostilePageAndReadsTheOthers) {
    QTemporaryDir folder;
    const struct {
        int pages;
        int hostile;
    } documents[] = {{3, 2}, {40, 21}};
    for (const auto& document : documents) {
        const QString path = folder.filePath(QStringLiteral("bound-%1.pdf").arg(document.pages));
        ASSERT_TRUE(WriteFile(path, MakeDocument(document.pages, {document.hostile})));
        const std::optional<PopplerInput> input = PopplerInput::Prepare(path, QString());
        ASSERT_TRUE(input);
        for (const bool rich : {false, true}) {
            SCOPED_TRACE(testing::Message() << document.pages << " pages, " << (rich ? "rich" : "plain"));
            QList<int> order;
            const bool read = ReadPageTexts(
                *input, rich, 0, document.pages,
                [&](int index, PageText& text) {
                    order << index;
                    const int page = index + 1;
                    if (page == document.hostile) {
                        EXPECT_EQ(text.failure, QStringLiteral("page %1 took longer than 1 s").arg(page));
                        EXPECT_FALSE(text.read);
                        EXPECT_TRUE(text.plain.isEmpty() && text.lines.empty());
                    } else {
                        EXPECT_TRUE(text.failure.isEmpty()) << page;
                        EXPECT_TRUE(text.read) << page;
                        const QString got = rich ? PlainTextOfLines(text.lines) : text.plain;
                        EXPECT_EQ(got.trimmed(), TextOfPage(page));
                    }
                    return true;
                },
                kBound);
            EXPECT_TRUE(read);
            EXPECT_EQ(order.size(), document.pages);
            for (int i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
        }
    }
}

// The entry in a child harness with PAGLOOM_PAGE_SECONDS=1: NO with the page's reason; per page, the other
// pages' files are written and the hostile page has none; in one file, the file holds the other pages.
TEST(PDFTextPageBound, EntryAnswersNoAndKeepsTheOtherPages) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("hostile.pdf"));
    ASSERT_TRUE(WriteFile(pdf, MakeDocument(3, {2})));
    const struct {
        int format;
        int onePerPage;
        QStringList files;
    } cases[] = {
        {TextOutputPlainUTF8, 1, {QStringLiteral("hostile-1.txt"), QStringLiteral("hostile-3.txt")}},
        {TextOutputRTF, 0, {QStringLiteral("hostile.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString out = folder.filePath(QStringLiteral("out-%1").arg(c.format));
        ASSERT_TRUE(QDir().mkpath(out));
        const QString job = folder.filePath(QStringLiteral("job.json"));
        ASSERT_TRUE(WriteFile(job, QStringLiteral(R"({"entry": "ExtractPDFText", "options": {
            "sourceURL": "%1", "destinationURL": "%2", "fileExtension": "txt", "textFormat": %3,
            "onePerPage": %4}})")
                                       .arg(pdf, out)
                                       .arg(c.format)
                                       .arg(c.onePerPage)
                                       .toUtf8()));
        const auto run = RunTool(QStringLiteral("env"),
                                 {QStringLiteral("PAGLOOM_PAGE_SECONDS=1"), testsupport::HarnessPath(), job});
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_EQ(run.out, QByteArray("progress 1\nprogress 2\nprogress 3\nresult NO\n"));
        EXPECT_TRUE(run.err.contains("failed: " + pdf.toUtf8() + ": page 2 took longer than 1 s\n"))
            << run.err.constData();
        EXPECT_EQ(testsupport::ListFolder(out), c.files);
        if (c.onePerPage) {
            EXPECT_EQ(ReadFile(out + QStringLiteral("/hostile-1.txt")), TextOfPage(1).toUtf8());
            EXPECT_EQ(ReadFile(out + QStringLiteral("/hostile-3.txt")), TextOfPage(3).toUtf8());
        } else {
            const QByteArray rtf = ReadFile(out + QStringLiteral("/hostile.txt"));
            EXPECT_TRUE(rtf.contains(TextOfPage(1).toUtf8()) && rtf.contains(TextOfPage(3).toUtf8())) << rtf.constData();
            EXPECT_FALSE(rtf.contains("xxx")) << "text of the stopped page";
        }
    }
}

}  // namespace
