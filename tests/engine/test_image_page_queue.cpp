// Image pages rendered on worker threads: the pixel-memory budget serves requests in order and lets an
// oversized one run alone; the render queue hands every file's pages to its taker in order whatever the
// workers, window and budget; and the export drivers keep their page order, reports and cancel exactly as
// they were with renders running ahead of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

#include "ConversionOptions.h"
#include "EngineFixtures.h"
#include "Failure.h"
#include "ImagePageComposer.h"
#include "ImagePageComposerQueue.h"
#include "ImagePageFixtures.h"
#include "ImageRenderJobBudget.h"
#include "ImageSource.h"
#include "TestSupport.h"

using namespace enginetest;
using namespace imagepagetest;

namespace {

void WaitForWaiters(const PixelMemoryBudget& budget, std::size_t count) {
    while (budget.waiting() < count) std::this_thread::yield();
}

TEST(PixelMemoryBudget, ServesWaitersLowestOrderFirst) {
    PixelMemoryBudget budget(10);
    budget.acquire(10, 0);
    std::mutex mutex;
    std::vector<int> granted;
    auto request = [&](std::int64_t order) {
        budget.acquire(6, order);
        {
            std::lock_guard<std::mutex> lock(mutex);
            granted.push_back(int(order));
        }
        budget.release(6);
    };
    // Two requests that cannot both fit: the later one in order waits for the earlier, whichever asked first.
    std::thread later(request, 3);
    WaitForWaiters(budget, 1);
    std::thread earlier(request, 2);
    WaitForWaiters(budget, 2);
    budget.release(10);
    later.join();
    earlier.join();
    EXPECT_EQ(granted, (std::vector<int>{2, 3}));
    EXPECT_EQ(budget.held(), 0);
}

TEST(PixelMemoryBudget, ARequestLargerThanTheWholeBudgetRunsAlone) {
    PixelMemoryBudget budget(10);
    auto big = std::make_unique<PixelMemoryGrant>(&budget, 25, 0);  // nothing else held: granted at once
    EXPECT_EQ(budget.held(), 25);
    std::atomic<bool> small{false};
    std::thread other([&] {
        const PixelMemoryGrant grant(&budget, 1, 1);
        small = true;
    });
    WaitForWaiters(budget, 1);
    EXPECT_FALSE(small);
    big.reset();
    other.join();
    EXPECT_TRUE(small);
    EXPECT_EQ(budget.held(), 0);
    const PixelMemoryGrant none(nullptr, 5, 0);  // no budget: nothing to wait for
    EXPECT_EQ(budget.held(), 0);
}

// Files of different widths, so that every page shows which file it came from.
class RenderQueueTest : public ImagePageComposerTest {
protected:
    void SetUp() override {
        ImagePageComposerTest::SetUp();
        for (int i = 0; i < 10; ++i)
            files << Write(QStringLiteral("image%1.jpg").arg(i),
                           MakeJPEG(uint32_t(40 + 8 * i), 30, 72, uint8_t(i * 20)));
    }
    // Page images at the images' own size.
    static std::unique_ptr<ImagePageComposer> Composer() {
        auto composer = std::make_unique<ImagePageComposer>();
        AllToPDFConversionOptions options;
        options.compressionQuality = 0.8;
        options.imageEncodingType = 4;
        options.colorModel = ColorModelRGB;
        options.scalePercent = 100;
        composer->SetConversionSettings(options);
        return composer;
    }
    static int Width(const QByteArray& jpeg) {
        const auto source = ImageSource::createWithData(jpeg);
        return source ? source->frameInfo(0).width : 0;
    }
    QStringList files;
};

TEST_F(RenderQueueTest, EveryFileComesBackInOrderWhateverTheWorkersWindowAndBudget) {
    const struct {
        int workers, window;
        std::int64_t budget;
    } shapes[] = {{1, 1, 0}, {3, 2, 1}, {8, 16, 0}};
    for (const auto& shape : shapes) {
        const std::string what = "workers " + std::to_string(shape.workers) + " window " + std::to_string(shape.window);
        ImagePageRenderQueue queue(&RenderQueueTest::Composer, shape.workers, shape.window, shape.budget);
        for (int i = 0; i < files.size(); ++i) queue.add(i, QUrl::fromLocalFile(files[i]), 0);
        queue.add(10, QUrl::fromLocalFile(Path("missing.jpg")), 0);
        for (int i = 0; i < files.size(); ++i) {
            const std::vector<QByteArray> pages = queue.take(i);
            ASSERT_EQ(pages.size(), 1u) << what << " file " << i;
            EXPECT_EQ(Width(pages[0]), 40 + 8 * i) << what << " file " << i;
        }
        EXPECT_TRUE(queue.take(10).empty()) << what;
        EXPECT_TRUE(queue.take(11).empty()) << what << " (never added)";
    }
}

TEST_F(RenderQueueTest, TakingALaterFileDropsTheEarlierOnesAndLeavingWaitsForRenders) {
    {
        ImagePageRenderQueue queue(&RenderQueueTest::Composer, 2, 2);
        for (int i = 0; i < files.size(); ++i) queue.add(i, QUrl::fromLocalFile(files[i]), 0);
        const std::vector<QByteArray> seventh = queue.take(7);
        ASSERT_EQ(seventh.size(), 1u);
        EXPECT_EQ(Width(seventh[0]), 40 + 8 * 7);
        EXPECT_TRUE(queue.take(5).empty());
        // Files 8 and 9 are left queued or under way: the queue ends without them.
    }
    // The angle given with a file reaches its page image as the orientation tag.
    ImagePageRenderQueue queue(&RenderQueueTest::Composer, 2, 2);
    queue.add(0, QUrl::fromLocalFile(files[0]), 90);
    const std::vector<QByteArray> pages = queue.take(0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(ImageSource::createWithData(pages[0])->frameInfo(0).orientation, 6);
}

// A render's failure reason is recorded on the thread that takes it (where the entry's failure is collected),
// and a file that lost one of its pages hands back the others with the reason for the lost one.
TEST_F(RenderQueueTest, ReasonsTravelWithTheRenderToItsTaker) {
    const QString notImage = Write(QStringLiteral("notes.jpg"), QByteArray("plain words, no picture"));
    const QString scan = Path("scan.tif");
    ASSERT_TRUE(QFile::copy(testsupport::DataPath("image/page-2-of-3-damaged.tif"), scan));
    ImagePageRenderQueue queue(&RenderQueueTest::Composer, 3, 4);
    queue.add(0, QUrl::fromLocalFile(Path("missing.jpg")), 0);
    queue.add(1, QUrl::fromLocalFile(notImage), 0);
    queue.add(2, QUrl::fromLocalFile(files[0]), 0);
    queue.add(3, QUrl::fromLocalFile(scan), 0);
    const struct {
        std::size_t pages;
        QString reason, lost;
    } expected[] = {
        {0, "no such file", ""},
        {0, "not an image file of a known type", ""},
        {1, "", ""},
        {2, "", "page 2 of 3 cannot be decoded: the TIFF image data are damaged or truncated"},
    };
    for (int key = 0; key < 4; ++key) {
        FailureScope scope;
        QString lost = QStringLiteral("stale");
        EXPECT_EQ(queue.take(key, &lost).size(), expected[key].pages) << key;
        EXPECT_EQ(scope.hasReason() ? scope.reason().toStdString() : std::string(), expected[key].reason.toStdString())
            << key;
        EXPECT_EQ(lost.toStdString(), expected[key].lost.toStdString()) << key;
    }
}

// The drivers through ConvertAllToPDF with many images among PDF entries.
class ImageDriversTest : public RenderQueueTest {
protected:
    void SetUp() override {
        RenderQueueTest::SetUp();
        pdf = Path("two.pdf");
        ASSERT_TRUE(WritePDF(pdf, 2));
        out = Path("out");
        ASSERT_TRUE(QDir().mkpath(out));
        // Images, with a PDF after every third.
        for (int i = 0; i < files.size(); ++i) {
            entries << MakeEntry(1, files[i]);
            if (i % 3 == 2) entries << MakeEntry(3, pdf);
        }
    }
    bool Run(bool single, const QString& destination, int cancelAfter = 0) {
        receiver = std::make_unique<RecordingReceiver>(cancelAfter);
        AllToPDFConversionOptions options;
        options.sourceURLs = &entries;
        options.destinationURL = QUrl::fromLocalFile(destination);
        options.saveAsSinglePDF = single ? 1 : 0;
        options.addFileBookmarks = 1;
        options.compressionQuality = 0.8;
        options.imageEncodingType = 4;
        options.colorModel = ColorModelRGB;
        options.scalePercent = 100;
        options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
        bool result = false;
        testsupport::RunOffMainThread([&] { result = ConvertAllToPDF(&options); });
        return result;
    }
    QList<SourceEntryMap> entries;
    QString pdf, out;
    std::unique_ptr<RecordingReceiver> receiver;
};

TEST_F(ImageDriversTest, AMergeKeepsListOrderAndACancelWritesNothing) {
    const QString merged = out + "/merged.pdf";
    ASSERT_TRUE(Run(true, merged));
    QList<int> expectedReports(entries.size(), 3);
    expectedReports << 6 << 7;
    EXPECT_EQ(receiver->reports(), expectedReports);
    // Page images in list order: the widths of the images, the PDFs' pages carrying no image.
    const QList<QStringList> rows = ListImages(merged);
    ASSERT_EQ(rows.size(), files.size());
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][3].toInt(), 40 + 8 * i) << "image " << i;
    EXPECT_EQ(rows[3][0].toInt(), 6);  // after three images and a two-page PDF
    EXPECT_EQ(PdfInfoField(merged, "Pages").toInt(), files.size() + 3 * 2);
    EXPECT_EQ(ReadOutline(merged).size(), entries.size());

    ASSERT_TRUE(testsupport::WriteFile(merged, "earlier content"));
    EXPECT_FALSE(Run(true, merged, 5));
    EXPECT_EQ(receiver->reports(), QList<int>(5, 3));
    EXPECT_EQ(testsupport::ReadFile(merged), "earlier content");
}

TEST_F(ImageDriversTest, ExportEachWritesInOrderAndStopsAtTheCancel) {
    ASSERT_TRUE(Run(false, out));
    EXPECT_EQ(receiver->reports(), QList<int>(entries.size(), 3));
    EXPECT_EQ(testsupport::ListFolder(out).size(), entries.size());

    const QString cancelled = Path("cancelled");
    ASSERT_TRUE(QDir().mkpath(cancelled));
    EXPECT_FALSE(Run(false, cancelled, 5));
    EXPECT_EQ(receiver->reports(), QList<int>(5, 3));
    // Five entries: three images, the PDF, one more image; nothing after the cancel.
    EXPECT_EQ(testsupport::ListFolder(cancelled),
              (QStringList{"image0.pdf", "image1.pdf", "image2.pdf", "image3.pdf", "two.pdf"}));
}

}  // namespace
