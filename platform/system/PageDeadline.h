#pragma once
// The time one page may take in any entry that reads PDF pages (drawing, rasterizing, text extraction):
// a hostile or broken page must not hold a run, its thread or its memory for ever.
//
// The bound is PageTimeLimit(): 60 seconds of wall-clock time per page, far beyond what an ordinary page
// needs at print resolution. PAGLOOM_PAGE_SECONDS (a positive number of seconds, fractions allowed) sets
// another bound for a run; a value that is no positive number is set aside with one warning on stderr.
//
// A PageDeadline starts when it is made, for one page. Poppler asks it through its abort callbacks while it
// draws or reads the page (ShouldAbort for poppler-qt6, AbortCheck for poppler's core API); the caller then
// asks expired() after poppler returns, because poppler hands back what it made so far without saying it
// stopped early, and fails the page with PageTimeFailure(pageNumber).
//
// Threads: any; a deadline is read by the thread that draws its page (and poppler's callbacks on it).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <chrono>

// The bound on one page: PAGLOOM_PAGE_SECONDS when set and usable, else 60 s. Read once per process.
std::chrono::milliseconds PageTimeLimit();

// The bound a value of PAGLOOM_PAGE_SECONDS sets (empty: none set), or 60 s for an unusable value.
std::chrono::milliseconds PageTimeLimitFrom(const QByteArray& seconds);

class PageDeadline {
public:
    explicit PageDeadline(std::chrono::milliseconds limit = PageTimeLimit());

    // True once the page's time is up.
    bool expired() const;
    std::chrono::milliseconds limit() const { return m_limit; }

    // For poppler's core abortCheckCbk (bool (*)(void*)): data is a const PageDeadline*.
    static bool AbortCheck(void* data);
    // For poppler-qt6's ShouldAbortQueryFunc (bool (*)(const QVariant&)), given payload() as its closure.
    static bool ShouldAbort(const QVariant& payload);
    QVariant payload() const { return QVariant::fromValue<const void*>(this); }

private:
    std::chrono::steady_clock::time_point m_end;
    std::chrono::milliseconds m_limit;
};

// The reason for a page that ran out of time: "page 3 took longer than 60 s" (pageNumber is 1-based).
QString PageTimeFailure(int pageNumber, std::chrono::milliseconds limit = PageTimeLimit());
