#include "PDFPageTextReader.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Failure.h"
#include "PDFPageRenderer.h"
#include "PopplerInput.h"
#include "PopplerTextDocument.h"

namespace {

// Pages a thread should have to itself before another thread is worth starting.
constexpr int kPagesPerThread = 8;

// One thread's view of the document.
class PageTextSource {
public:
    PageTextSource(const PopplerInput& input, bool rich, std::chrono::milliseconds pageLimit)
        : m_rich(rich), m_pageLimit(pageLimit), m_document(input.LoadText()) {}
    bool isNull() const { return !m_document; }

    PageText Read(int index) const {
        PageText text;
        const PageDeadline deadline(m_pageLimit);
        PopplerTextDocument::Read read;
        if (m_rich) {
            std::vector<PDFTextWord> words;
            read = m_document->ReadWords(index, deadline, words);
            if (read == PopplerTextDocument::Read::Done) text.lines = JoinTextWords(words);
        } else {
            read = m_document->ReadPlain(index, deadline, text.plain);
        }
        text.read = read == PopplerTextDocument::Read::Done;
        if (read == PopplerTextDocument::Read::TimedOut) text.failure = PageTimeFailure(index + 1, m_pageLimit);
        return text;
    }

private:
    bool m_rich;
    std::chrono::milliseconds m_pageLimit;
    std::unique_ptr<PopplerTextDocument> m_document;
};

// Pages read by worker threads into slots, taken in order by the calling thread. A worker stays at most
// `window` pages ahead of the page being taken, which bounds the text held at once.
class ParallelPages {
public:
    ParallelPages(const PopplerInput& input, bool rich, std::chrono::milliseconds pageLimit, int first, int end,
                  int threads)
        : m_input(input), m_rich(rich), m_pageLimit(pageLimit), m_first(first), m_end(end), m_next(first), m_taking(first), m_window(4 * threads),
          m_slots(size_t(end - first)) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Work(); });
    }
    ~ParallelPages() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    // Waits for page index; nullopt when no thread could open the document.
    std::optional<PageText> Take(int index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_taking = index;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_slots[size_t(index - m_first)].has_value() || m_openFailures == int(m_threads.size()); });
        std::optional<PageText> text = std::move(m_slots[size_t(index - m_first)]);
        m_slots[size_t(index - m_first)].reset();
        return text;
    }

private:
    void Work() {
        // Opening is the slow part of a short range; it happens on the worker, not on the calling thread.
        const PageTextSource source(m_input, m_rich, m_pageLimit);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (source.isNull()) {
            ++m_openFailures;
            m_changed.notify_all();
            return;
        }
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopped || m_next >= m_end || m_next < m_taking + m_window; });
            if (m_stopped || m_next >= m_end) return;
            const int index = m_next++;
            lock.unlock();
            PageText text = source.Read(index);
            lock.lock();
            m_slots[size_t(index - m_first)] = std::move(text);
            m_changed.notify_all();
        }
    }

    const PopplerInput& m_input;
    const bool m_rich;
    const std::chrono::milliseconds m_pageLimit;
    const int m_first, m_end;
    int m_next;
    int m_taking;
    const int m_window;
    bool m_stopped = false;
    int m_openFailures = 0;
    std::vector<std::optional<PageText>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

}  // namespace

bool ReadPageTexts(const PopplerInput& input, bool rich, int first, int end,
                   const std::function<bool(int index, PageText& text)>& take, std::chrono::milliseconds pageLimit) {
    if (first >= end) return true;
    const int cores = std::max(QThread::idealThreadCount() - 1, 1);
    const int threads = std::min(cores, (end - first + kPagesPerThread - 1) / kPagesPerThread);
    if (threads <= 1) {
        const PageTextSource source(input, rich, pageLimit);
        if (source.isNull()) return Fail(QStringLiteral("poppler cannot read the document"));
        for (int index = first; index < end; ++index) {
            PageText text = source.Read(index);
            if (!take(index, text)) break;
        }
        return true;
    }
    // poppler sets up shared state lazily on first use: once on this thread before the workers start.
    WarmUpPageRendering();
    ParallelPages pages(input, rich, pageLimit, first, end, threads);
    for (int index = first; index < end; ++index) {
        std::optional<PageText> text = pages.Take(index);
        if (!text) return Fail(QStringLiteral("poppler cannot read the document"));
        if (!take(index, *text)) break;
    }
    return true;
}
