// ImagePageRenderQueue: image files rendered into page images on worker threads, taken in order.
#include "ImagePageComposerQueue.h"

#include <algorithm>

#include "ConversionOptions.h"
#include "Failure.h"
#include "ImagePageComposer.h"
#include "JPEGCoefficientMemory.h"

namespace {

// A count of 0 means the standard library could not tell, so two workers are assumed. Reports
// above 64 are capped, so a 128-thread machine gets 64.
int ProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 2 : int(std::min(count, 64u));
}

}  // namespace

// `m_window` is worked out from the worker count before any thread exists: with both 0 on an
// 8-processor machine there are 8 workers and a window of 16. The threads start only in the body,
// after every member is built, because `work()` reads the mutex, deque, map and budget at once.
ImagePageRenderQueue::ImagePageRenderQueue(ComposerFactory factory, int workers, int window,
                                           std::int64_t budgetBytes)
    : m_factory(std::move(factory)),
      m_budget(budgetBytes > 0 ? budgetBytes : kDefaultBudgetBytes),
      m_window(std::max(1, window > 0 ? window : 2 * (workers > 0 ? workers : ProcessorCount()))) {
    const int count = std::max(1, workers > 0 ? workers : ProcessorCount());
    m_workers.reserve(size_t(count));
    for (int i = 0; i < count; ++i) m_workers.emplace_back([this] { work(); });
}

// Setting `m_stopping` and emptying `m_queued` under the lock lets idle workers return from their
// wait. A worker in the middle of a render finishes that file and stores its result before it sees
// the flag on its next wait, so `join` can block for one render per worker.
ImagePageRenderQueue::~ImagePageRenderQueue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queued.clear();
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    // The renders are over: the JPEG coefficient memory they passed on to one another goes back to the system.
    ReleaseIdleJPEGCoefficientMemory();
}

// The slot is made (`Queued`) together with the deque item under one lock, so a `take` of this key
// never misses it. A second add of the same key returns without queueing anything.
void ImagePageRenderQueue::add(int key, const QUrl& file, std::int64_t angle) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_slots.count(key)) return;
        m_slots.emplace(key, Slot{});
        m_queued.push_back(Item{key, file, angle});
    }
    m_changed.notify_all();
}

std::vector<QByteArray> ImagePageRenderQueue::take(int key, QString* lostPages) {
    if (lostPages) lostPages->clear();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Keys are taken in order: renders of smaller keys are no longer wanted.
    m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(), [key](const Item& item) { return item.key < key; }),
                   m_queued.end());
    // The map is ordered, so the loop stops at the first key not below `key`. A running render
    // still writes to its slot, so the slot is only marked abandoned. A finished one was counted
    // in `m_ahead` when it started, so the count drops. A queued one was never counted.
    for (auto slot = m_slots.begin(); slot != m_slots.end() && slot->first < key;) {
        if (slot->second.state == State::Running) {
            slot->second.abandoned = true;
            ++slot;
            continue;
        }
        if (slot->second.state == State::Done) --m_ahead;
        slot = m_slots.erase(slot);
    }
    const auto found = m_slots.find(key);
    // A key that was never added, or was taken already, answers empty at once, with no reason
    // recorded.
    if (found == m_slots.end()) return {};
    // `found` stays valid while the lock is released: map iterators survive other inserts and
    // erases, and workers erase only abandoned slots, which this key is not.
    m_changed.wait(lock, [&] { return found->second.state == State::Done; });
    std::vector<QByteArray> pages = std::move(found->second.pages);
    // The render's reason becomes this thread's, where the entry's failure is collected.
    if (pages.empty() && !found->second.reason.isEmpty()) Fail(found->second.reason);
    if (lostPages) *lostPages = found->second.lostPages;
    m_slots.erase(found);
    --m_ahead;
    lock.unlock();
    // A place in the window is free again.
    m_changed.notify_all();
    return pages;
}

void ImagePageRenderQueue::work() {
    for (;;) {
        Item item;
        std::int64_t order = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A worker starts only while fewer than `m_window` renders are started and untaken.
            // With a window of 16 and 16 waiting, every worker sleeps until a `take` frees a
            // place.
            m_changed.wait(lock, [&] { return m_stopping || (!m_queued.empty() && m_ahead < m_window); });
            if (m_stopping) return;
            item = std::move(m_queued.front());
            m_queued.pop_front();
            m_slots[item.key].state = State::Running;
            ++m_ahead;
            // The order is handed out under the lock, so budget orders rise in the order renders
            // start.
            order = m_order++;
        }
        std::vector<QByteArray> pages;
        QString reason, lostPages;
        {
            // The reason of a render that gives no pages travels with its result to the taking thread.
            FailureScope scope;
            try {
                // The composer is built here, on the worker thread. A null factory or a null
                // composer leaves `pages` empty.
                if (std::unique_ptr<ImagePageComposer> composer = m_factory ? m_factory() : nullptr) {
                    composer->angle = item.angle;
                    pages = composer->RenderPageImages(item.file, &m_budget, order, &lostPages);
                }
            } catch (const std::bad_alloc&) {
                // A render that cannot finish gives no pages, like a file that cannot be read.
                pages.clear();
                FailReplacing(QStringLiteral("out of memory"));
            } catch (const std::exception& error) {
                pages.clear();
                FailReplacing(QString::fromLocal8Bit(error.what()));
            }
            // The scope's reason is kept only for a file that gave nothing, and `lostPages` is
            // dropped with it.
            if (pages.empty()) {
                reason = scope.reason();
                lostPages.clear();
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot& slot = m_slots[item.key];
            // No caller will take this key any more, so the result is thrown away and the place it
            // held in `m_ahead` is given back.
            if (slot.abandoned) {
                m_slots.erase(item.key);
                --m_ahead;
            } else {
                slot.pages = std::move(pages);
                slot.reason = std::move(reason);
                slot.lostPages = std::move(lostPages);
                slot.state = State::Done;
            }
        }
        // This one notification serves both kinds of waiter: a `take` waiting for `Done`, and
        // workers waiting for room in the window.
        m_changed.notify_all();
    }
}

std::unique_ptr<ImagePageRenderQueue> RenderImageEntriesAhead(const AllToPDFConversionOptions& options) {
    const QList<SourceEntryMap>& entries = *options.sourceURLs;
    std::unique_ptr<ImagePageRenderQueue> queue;
    // Keys are list indices, so entries that are not images leave gaps. Each image's angle is
    // worked out with a previous angle of 0, so an entry without a number renders at 0.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].value(kSourceFileTypeKey).toInt() != SourceFileTypeImage) continue;
        if (!queue) {
            // The queue is made only at the first image entry. The factory holds `options` by
            // reference and runs on worker threads.
            queue = std::make_unique<ImagePageRenderQueue>([&options] {
                auto composer = std::make_unique<ImagePageComposer>();
                composer->SetConversionSettings(options);
                return composer;
            });
        }
        queue->add(i, entries[i].value(kSourceFilePathKey).toUrl(),
                   ImagePageComposer::AngleForEntry(entries[i].value(kSourceAngleKey), 0));
    }
    return queue;
}
