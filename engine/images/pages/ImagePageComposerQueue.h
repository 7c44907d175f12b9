#pragma once
// ImagePageRenderQueue: renders the page images of image files on worker threads ahead of the thread that
// inserts their pages, which takes them one file at a time in its own order.
//
// The export loops report progress, insert pages, write files and ask for cancellation on their own thread,
// exactly as without the queue; only the rendering (decoding, drawing, encoding) moves. Files are rendered
// in the order they were added, at most a window of files ahead of the last one taken, by at most one worker
// per processor, and every render asks one pixel-memory budget for what it decodes and draws (see
// PixelMemoryBudget), so memory stays bounded however long the list is: besides the budget, only encoded page
// images wait for their turn.
//
// Each render uses a composer of its own made by the factory (on the worker thread) with the file's angle
// set; nothing of the caller's composer is touched.
//
// Threads: add, take and the destructor belong to the thread that made the queue. The destructor drops
// renders not yet started and waits for those running (after a cancel, say), so nothing outlives the queue.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ImageRenderJobBudget.h"

class ImagePageComposer;
struct AllToPDFConversionOptions;

class ImagePageRenderQueue {
public:
    // Makes a composer with the run's page, image and output settings (called on worker threads).
    using ComposerFactory = std::function<std::unique_ptr<ImagePageComposer>()>;

    // workers 0: one per processor; window 0: twice the workers; budgetBytes 0: the default budget.
    explicit ImagePageRenderQueue(ComposerFactory factory, int workers = 0, int window = 0,
                                  std::int64_t budgetBytes = 0);
    ~ImagePageRenderQueue();
    ImagePageRenderQueue(const ImagePageRenderQueue&) = delete;
    ImagePageRenderQueue& operator=(const ImagePageRenderQueue&) = delete;

    // Pixel memory shared by the renders of one queue unless another budget is given (bytes).
    static constexpr std::int64_t kDefaultBudgetBytes = std::int64_t(160) << 20;

    // Queues the render of file (with the composer's angle set to angle, whole degrees) under key. Keys are
    // added in the order in which they will be taken, each once.
    void add(int key, const QUrl& file, std::int64_t angle);
    // Waits for key's render and answers its page images in page order (empty when the file gave none or
    // key was never added; the render's failure reason is then recorded on this thread). Renders of smaller
    // keys not taken are dropped.
    // *lostPages (when given) says why a page of the file was left out, empty when none was.
    std::vector<QByteArray> take(int key, QString* lostPages = nullptr);

private:
    struct Item {
        int key = 0;
        QUrl file;
        std::int64_t angle = 0;
    };
    enum class State { Queued, Running, Done };
    struct Slot {
        State state = State::Queued;
        bool abandoned = false;  // running when a later key was taken: dropped once finished
        std::vector<QByteArray> pages;
        QString reason;     // why the render gave no pages
        QString lostPages;  // why a page of several was left out
    };

    void work();

    ComposerFactory m_factory;
    PixelMemoryBudget m_budget;
    const int m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queued;
    std::map<int, Slot> m_slots;  // queued, running and finished renders not yet taken
    int m_ahead = 0;              // renders started and not yet taken
    std::int64_t m_order = 0;     // the budget order of the next render started
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// The image entries of an export's list, queued to render ahead on worker threads, each by a composer of its
// own set up from the options (so only its own angle counts), keyed by its list index; null when the list
// holds no image. The options must outlive the queue.
std::unique_ptr<ImagePageRenderQueue> RenderImageEntriesAhead(const AllToPDFConversionOptions& options);
