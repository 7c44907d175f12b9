#include "PDFPageRasterizer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "BoundedTaskQueue.h"
#include "ColorConversion.h"
#include "EntryFailures.h"
#include "Failure.h"
#include "ImageProperties.h"
#include "ImageRenderJobRender.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "PDFImageSizeScan.h"
#include "PDFPageRenderer.h"
#include "PDFTIFFPageWriter.h"
#include "PageDeadline.h"
#include "PopplerInput.h"
#include "QNWUtil.h"
#include "ScratchFile.h"

namespace {

// What one run shares between the calling thread and the page workers. Everything but the flags and the
// failure is read-only once pages start.
struct RasterRun {
    ImageRenderJob* job = nullptr;
    PopplerInput input;
    std::atomic<bool> cancelled{false};
    // A page ran out of time. Unlike other failures it does not stop the run: the other pages are still
    // drawn and written, and the run fails at its end.
    std::atomic<bool> pageTimedOut{false};

    // The reason of the earliest page (in document order) that failed, from whichever thread drew or wrote it,
    // so that the reason does not depend on which thread lost a race.
    void PageFailed(std::int64_t page, const QString& reason) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failure.isEmpty() || page < failedPage) {
            failure = reason;
            failedPage = page;
        }
    }
    std::mutex mutex;
    QString failure;
    std::int64_t failedPage = 0;
};

// One page's work, complete in itself: a worker never looks at another page.
struct PageWork {
    std::int64_t number = 0;  // 1-based page number in the document
    std::int64_t shown = 0;   // number in names and progress reports
    int index = 0;            // in the range, from 0
    int count = 0;            // pages in the range
    double scale = 1;         // pixels per point
    bool useOutputSize = false;
    ResizeSpec size;          // lengths already in pixels or points
    QUrl url;                 // output file (unused for the multi-page TIFF)
    bool refused = false;     // an image of the page declares absurd dimensions
    bool scanTimedOut = false;  // the look at the page's images ran out of the page's time
    std::chrono::milliseconds scanTime{0};  // spent on that look, out of the page's time
    std::int64_t longestPath = 0;           // segments of the page's longest path, from that look
};

// A page with a path longer than this is drawn in bands of kLongPathBandRows rows (see
// PDFPageRenderer::render). At 150 dpi, 100,000 random lines across a Letter page drawn whole take 35 s and
// 4 GB to fill (77 s and 8 GB to stroke); in bands of 100 rows each band takes about half a second and 80 MB.
// Ordinary pages stay far below the limit and are drawn whole, reading their content once.
constexpr std::int64_t kLongPathSegments = 20000;
constexpr int kLongPathBandRows = 128;

struct PixelSize {
    int width = 0;
    int height = 0;
    double scale = 0;
};

bool CancelReported(RasterRun& run) {
    if (!run.job->progressObject) return false;
    if (!IsConversionCancelled({run.job->progressObject, run.job->progressSelector})) return false;
    run.cancelled = true;
    return true;
}

// Queued without waiting; the call carries its number by value and never refers back to the job.
void ReportPage(const ImageRenderJob& job, std::int64_t shown) {
    ProgressReceiver* receiver = job.progressObject;
    const ProgressSelector selector = job.progressSelector;
    if (!receiver || !selector) return;
    const int number = int(shown);
    QMetaObject::invokeMethod(
        receiver, [receiver, selector, number] { (receiver->*selector)(number); }, Qt::QueuedConnection);
}

// The bitmap size of a page of w × h points; nullopt when it is empty, not finite or beyond the image
// layer's limits.
std::optional<PixelSize> PagePixelSize(QSizeF page, const PageWork& work) {
    const double w = page.width(), h = page.height();
    double s = work.scale;
    if (work.useOutputSize) {
        const double W = work.size.width, H = work.size.height;
        double k;
        if (H == 0 && W > 0) {
            k = W / w;
        } else if (W == 0 && H > 0) {
            k = H / h;
        } else {
            k = W / w;
            if (std::nearbyint(k * h) > H) k = H / h;
        }
        s = work.size.unit == SizeUnitPixels ? k : s * k;
    }
    const double width = std::nearbyint(s * w), height = std::nearbyint(s * h);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) return std::nullopt;
    if (!RasterImage::SizeIsAllowed(qint64(width), qint64(height), 4)) return std::nullopt;
    return PixelSize{int(width), int(height), s};
}

std::optional<RasterImage> PagePixels(const ImageRenderJob& job, RasterImage&& rgb) {
    if (job.outputType == ImageTypeCMYKTIFF || job.colorModel == ColorModelCMYK) return ConvertToDeviceCMYK(rgb);
    if (job.colorModel == ColorModelGray) return ConvertToDeviceGray(rgb);
    return std::move(rgb);
}

// A page as PNG: pages are large and mostly flat, so a fast zlib level with one fixed row filter keeps
// nearly all of the compression at a fraction of the time of libpng's defaults.
bool EncodePagePNG(const ImageRenderJob& job, const RasterImage& pixels, QByteArray* data) {
    QVariantMap properties = job.CreateEncoderProperties();
    properties.insert(ImageProperty::PNGDictionary, QVariantMap{{QStringLiteral("CompressionLevel"), 2},
                                                                {QStringLiteral("Filter"), QStringLiteral("up")}});
    const std::unique_ptr<ImageDestination> destination = ImageDestination::create(job.GetOutputTypeIdentifier());
    return destination && destination->addImage(pixels, properties) && destination->finalize(data);
}

// Encodes and writes one page's file; false with the reason recorded.
bool WritePageFile(ImageRenderJob& job, const RasterImage& pixels, const QUrl& url, std::int64_t number) {
    // Without a name of its own the image would be written to the job's destination, the folder.
    if (url.isEmpty()) return Fail(QStringLiteral("no file name for page %1").arg(number));
    bool written;
    if (job.outputType == ImageTypePNG) {
        QByteArray data;
        const bool encoded = EncodePagePNG(job, pixels, &data);
        if (!encoded) return Fail(QStringLiteral("page %1 cannot be encoded as PNG").arg(number));
        written = HandOnEncodedData(&job, encoded, data, url);
    } else {
        written = EmitImage(&job, &pixels, url);
    }
    if (written) return true;
    return Fail(QStringLiteral("cannot write %1").arg(url.toLocalFile()));
}

// Renders and writes one page; a failure clears the job's succeeded and records the page's reason in the
// run. A page whose work starts after a failure or a cancel does nothing.
void RenderPDFPageToFile(RasterRun& run, const PDFPageRenderer* renderer, const PageWork& work, TIFF* tiff,
                         int* pagesWritten, BoundedTaskQueue* writers = nullptr) {
    ImageRenderJob& job = *run.job;
    if (!job.succeeded || CancelReported(run)) return;
    ReportPage(job, work.shown);
    FailureScope scope;
    const std::chrono::milliseconds limit = PageTimeLimit();
    const PageDeadline deadline(std::max(limit - work.scanTime, std::chrono::milliseconds(1)));
    bool timedOut = work.scanTimedOut;
    const bool ok = [&] {
        const QString page = QString::number(work.number);
        if (timedOut) return Fail(PageTimeFailure(int(work.number), limit));
        if (work.refused)
            return Fail(QStringLiteral("page %1 holds an image of more than %2 pixels").arg(page).arg(kMaxImagePixels));
        if (!renderer) return Fail(QStringLiteral("poppler cannot read the document"));
        if (work.number < 1 || work.number > renderer->pageCount())
            return Fail(QStringLiteral("page %1 cannot be read").arg(page));
        const int index = int(work.number - 1);
        const QSizeF visible = renderer->pageSize(index);
        if (visible.isEmpty()) return Fail(QStringLiteral("page %1 has an empty crop box").arg(page));
        const std::optional<PixelSize> size = PagePixelSize(visible, work);
        if (!size) return Fail(QStringLiteral("page %1 is too large to draw at this resolution").arg(page));
        if (!job.succeeded || CancelReported(run)) return false;
        const int bandRows = work.longestPath > kLongPathSegments ? kLongPathBandRows : 0;
        std::optional<RasterImage> drawn =
            renderer->render(index, size->scale, size->width, size->height, deadline, bandRows);
        if (!drawn && deadline.expired()) {
            timedOut = true;
            return Fail(PageTimeFailure(int(work.number), limit));
        }
        if (!drawn) return Fail(QStringLiteral("page %1 cannot be drawn").arg(page));
        if (!job.succeeded || CancelReported(run)) return false;
        std::optional<RasterImage> pixels = PagePixels(job, std::move(*drawn));
        if (!pixels) return Fail(QStringLiteral("page %1 cannot be converted to the colour model").arg(page));
        if (job.outputType == ImageTypeMultiPageTIFF) {
            // Numbered by the directories written, so that a page left out leaves no gap.
            if (!WriteTIFFPage(tiff, *pixels, job.horizontalDPI, job.verticalDPI, *pagesWritten, work.count))
                return false;
            ++*pagesWritten;
            return true;
        }
        // Without a name of its own the image would be written to the job's destination, the folder.
        if (writers) {
            // Encoding, PNG's compression above all, costs about as much as drawing: it happens on other
            // threads while this one draws the next page.
            // A page drawn before another page failed is still written, as it would be without these threads.
            writers->Add([&run, pixels = std::move(*pixels), url = work.url, number = work.number] {
                FailureScope writing;
                if (!WritePageFile(*run.job, pixels, url, number)) {
                    run.PageFailed(number, writing.reason());
                    run.job->succeeded = false;
                }
            });
            return true;
        }
        return WritePageFile(job, *pixels, work.url, work.number);
    }();
    if (ok) return;
    // A cancel is no failure of the page.
    if (scope.hasReason()) run.PageFailed(work.number, scope.reason());
    if (timedOut) run.pageTimedOut = true;
    else job.succeeded = false;
}

// Worker threads that take pages in the order they were added. Each thread opens its own renderer.
class PageWorkers {
public:
    PageWorkers(RasterRun& run, int threads) : m_run(run) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Loop(); });
    }
    ~PageWorkers() { FinishAndWait(); }

    void Add(PageWork work) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

    void FinishAndWait() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
    }

private:
    void Loop() {
        std::unique_ptr<PDFPageRenderer> renderer;
        bool opened = false;
        for (;;) {
            PageWork work;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closed || !m_pending.empty(); });
                if (m_pending.empty()) return;
                work = std::move(m_pending.front());
                m_pending.pop_front();
            }
            if (!opened && m_run.job->succeeded) {
                renderer = PDFPageRenderer::Open(m_run.input);
                opened = true;
            }
            RenderPDFPageToFile(m_run, renderer.get(), work, nullptr, nullptr);
        }
    }

    RasterRun& m_run;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PageWork> m_pending;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};

struct PageRange {
    std::int64_t first = 1;
    std::int64_t last = 0;
};

PageRange ClampRange(ImageRenderJob& job, std::int64_t pageCount) {
    PageRange range;
    switch (job.pageRangeMode) {
    case PageRangeSpan:
        if (job.lastPage < 1) job.lastPage = 1;
        range.last = std::min(job.lastPage, pageCount);
        range.first = job.firstPage >= 1 && job.firstPage <= pageCount ? job.firstPage : 1;
        range.first = std::min(range.first, range.last);
        break;
    case PageRangeSingle:
        range.first = range.last = job.firstPage <= pageCount ? job.firstPage : 1;
        break;
    default:
        range.first = 1;
        range.last = pageCount;
    }
    return range;
}

void SettleDPI(ImageRenderJob& job) {
    if (job.horizontalDPI != 0 && job.verticalDPI == 0) job.verticalDPI = job.horizontalDPI;
    else if (job.horizontalDPI == 0 && job.verticalDPI != 0) job.horizontalDPI = job.verticalDPI;
    else if (job.horizontalDPI == 0 && job.verticalDPI == 0) job.horizontalDPI = job.verticalDPI = 72;
}

// The uncompressed size of the range's pages in the multi-page TIFF, to choose between classic TIFF and
// BigTIFF before the first page is written.
double UncompressedTIFFBytes(const PDFPageRenderer& renderer, const ImageRenderJob& job, const PageRange& range,
                             const PageWork& pattern) {
    const int samples = job.colorModel == ColorModelCMYK ? 4 : job.colorModel == ColorModelGray ? 1 : 3;
    double total = 0;
    for (std::int64_t p = range.first; p <= range.last; ++p) {
        if (p < 1 || p > renderer.pageCount()) continue;
        if (const std::optional<PixelSize> size = PagePixelSize(renderer.pageSize(int(p - 1)), pattern))
            total += double(size->width) * size->height * samples;
    }
    return total;
}

constexpr double kClassicTIFFLimit = 3.5 * 1024 * 1024 * 1024;

}  // namespace

bool RasterizeJobPages(ImageRenderJob* jobPointer, bool useOutputSize, ResizeSpec size) {
    if (!jobPointer || !jobPointer->pdfDocument) return false;
    ImageRenderJob& job = *jobPointer;
    const QString extension = ImageExtensionForType(job.outputType);
    if (job.outputType < ImageTypePhotoshop || job.outputType > ImageTypeMultiPageTIFF || extension.isEmpty())
        return false;
    if (useOutputSize && size.unit != SizeUnitPixels && size.unit != SizeUnitPoints) {
        size.width = UnitToPoints(size.unit, size.width);
        size.height = UnitToPoints(size.unit, size.height);
    }

    const std::int64_t pageCount = job.pdfDocument->pageCount();
    const int digits = int(QString::number(pageCount).size());
    const PageRange range = ClampRange(job, pageCount);
    SettleDPI(job);
    const double scale = std::max(job.horizontalDPI, job.verticalDPI) / 72.0;
    const QString baseName = !job.outputBaseName.isEmpty() ? job.outputBaseName
                                                           : QFileInfo(job.sourceURL.toLocalFile()).completeBaseName();
    if (range.first == range.last && job.outputType == ImageTypeMultiPageTIFF) job.outputType = ImageTypeTIFF;

    RasterRun run;
    run.job = &job;
    std::optional<PopplerInput> input = PopplerInput::Prepare(job.sourceURL.toLocalFile(), job.password);
    if (!input) return false;
    run.input = std::move(*input);
    const int maxConcurrent = job.concurrentPages ? std::max(QThread::idealThreadCount() - 1, 1) : 1;
    const std::int64_t count = range.last - range.first + 1;
    const bool multiPageTIFF = job.outputType == ImageTypeMultiPageTIFF;
    const bool parallel = !multiPageTIFF && count >= 2 && maxConcurrent > 1;

    PDFImageSizeScan scan(run.input.path, run.input.password);
    std::unique_ptr<PDFPageRenderer> renderer;  // the calling thread's, for pages rendered in order
    std::unique_ptr<PageWorkers> workers;
    std::unique_ptr<BoundedTaskQueue> writers;  // at most that many drawn pages held
    if (parallel) {
        WarmUpPageRendering();
        workers = std::make_unique<PageWorkers>(run, int(std::min<std::int64_t>(maxConcurrent, count)));
    } else if (count >= 1) {
        renderer = PDFPageRenderer::Open(run.input);
        if (count >= 2 && !multiPageTIFF) {
            const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
            writers = std::make_unique<BoundedTaskQueue>(threads, threads);
        }
    }

    MultiPageTIFFFile tiff;
    std::optional<ScratchFile> tiffScratch;
    QUrl tiffURL;
    int tiffPages = 0;
    for (std::int64_t i = 0, p = range.first; p <= range.last; ++i, ++p) {
        if (CancelReported(run)) break;
        PageWork work;
        work.number = p;
        work.shown = job.offsetPageNumbers ? p + job.firstPage - 1 : p;
        work.index = int(i);
        work.count = int(count);
        work.scale = scale;
        work.useOutputSize = useOutputSize;
        work.size = size;
        // The look at the page's images counts towards the page's time.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point scanStarted = Clock::now();
        const PDFImageSizeScan::Verdict verdict = scan.ScanPage(int(p - 1), PageDeadline(), &work.longestPath);
        work.scanTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - scanStarted);
        work.refused = verdict == PDFImageSizeScan::Verdict::Oversized;
        work.scanTimedOut = verdict == PDFImageSizeScan::Verdict::TimedOut;
        if (!multiPageTIFF || i == 0) {
            const QString name = pageCount >= 2 && !multiPageTIFF
                                     ? QStringLiteral("%1-%2").arg(baseName).arg(work.shown, digits, 10, QLatin1Char('0'))
                                     : baseName;
            work.url = GetUniqueFileURLInDirectory(job.destinationURL, name, extension, job.replaceExisting);
        }
        if (multiPageTIFF && i == 0) {
            tiffURL = work.url;
            if (tiffURL.isLocalFile()) tiffScratch.emplace(tiffURL);
            const bool big = renderer && UncompressedTIFFBytes(*renderer, job, range, work) > kClassicTIFFLimit;
            if (!tiffScratch || tiffScratch->isNull() || !tiff.Open(tiffScratch->url().toLocalFile(), big)) {
                Fail(QStringLiteral("cannot write %1").arg(tiffURL.toLocalFile()));
                job.succeeded = false;
                break;
            }
        }
        if (workers) {
            workers->Add(std::move(work));
        } else {
            RenderPDFPageToFile(run, renderer.get(), work, tiff.handle(), &tiffPages, writers.get());
        }
    }
    if (workers) workers->FinishAndWait();
    if (writers) writers->FinishAndWait();
    // Pages that ran out fail the run only now; the multi-page TIFF still holds the other pages, as
    // separate files would.
    const bool othersWritten = job.succeeded;  // every page but those that ran out
    if (run.pageTimedOut) job.succeeded = false;
    if (tiff.handle()) {
        const bool closed = tiff.Close(tiffPages);
        const bool complete = othersWritten && !run.cancelled && tiffPages > 0;
        if (!closed) {
            job.succeeded = false;
            tiffScratch->blameDestination();
        }
        if (closed && complete && !tiffScratch->moveOnto(tiffURL)) job.succeeded = false;
    }
    if (!run.failure.isEmpty()) Fail(run.failure);
    return job.succeeded && !run.cancelled;
}

bool RasterizePDFPages(ImageConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL);
    if (!missing.isEmpty()) return Fail(missing);
    ImageRenderJob job;
    job.SetPassword(options->password);
    if (!job.OpenPDFDocument(options->sourceURL)) return false;
    // An owner-password-only document opens without a password: only a locked one needs unlocking.
    if (job.pdfDocument->isLocked() && !job.UnlockPDFDocument()) return Fail(PDFUnlockFailureReason(options->password));
    if (job.pdfDocument->pageCount() == 0) return Fail(QStringLiteral("the document has no pages"));
    job.SetOutputNaming(options->outputBaseName, options->offsetPageNumbers != 0, options->replaceExisting != 0);
    job.SetPageRange(options->firstPage, options->lastPage, options->pageRangeMode);
    job.SetProgressCallback(options->progressCallback.object, options->progressCallback.selector);
    job.SetOutputSettings(options->outputType, options->destinationURL, options->compressionQuality);
    job.SetResolution(options->dpi, options->dpi);
    job.SetColorModel(options->colorModel);
    job.SetConcurrentPages(options->concurrentPages != 0);
    return RasterizeJobPages(&job, options->useOutputSize != 0, options->resize);
}
