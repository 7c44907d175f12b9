// The progress protocol between a run and its receiver: reports reach the receiver on its own thread while
// the reporting thread waits for them, a report on the receiver's own thread is a direct call, and each
// member of the pair may be empty.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "ConversionOptions.h"

namespace {

// Records each report with the thread it ran on; cancels from the given query on.
class ThreadRecordingReceiver : public ProgressReceiver {
public:
    explicit ThreadRecordingReceiver(int cancelFrom = 0) : m_cancelFrom(cancelFrom) {}
    void reportProgress(int status) override {
        statuses.append(status);
        threads.append(QThread::currentThread());
    }
    bool isConversionCancelled() override { return m_cancelFrom > 0 && ++queries >= m_cancelFrom; }

    QList<int> statuses;             // receiver's thread only
    QList<QThread*> threads;         // receiver's thread only
    std::atomic<int> queries{0};

private:
    const int m_cancelFrom;
};

// Runs work on a thread of its own while this thread serves its events, and waits for it to end.
void RunOnWorkerServingEvents(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(1);
    loop.exec();
    worker.join();
}

}  // namespace

TEST(ProgressCallback, ReportsFromAnotherThreadRunOnTheReceiversThreadBeforeTheReporterGoesOn) {
    ThreadRecordingReceiver receiver;
    const ProgressCallbackInfo callback{&receiver, &ProgressReceiver::reportProgress};
    QList<qsizetype> seenAfterEachReport;  // what the receiver held when each ReportProgress returned
    RunOnWorkerServingEvents([&] {
        for (int status : {ProgressStatusStarted, ProgressStatusNextFile, ProgressStatusSaved}) {
            ReportProgress(callback, status);
            seenAfterEachReport.append(receiver.statuses.size());
        }
    });
    EXPECT_EQ(receiver.statuses, (QList<int>{ProgressStatusStarted, ProgressStatusNextFile, ProgressStatusSaved}));
    EXPECT_EQ(receiver.threads, QList<QThread*>(3, QThread::currentThread()));
    EXPECT_EQ(seenAfterEachReport, (QList<qsizetype>{1, 2, 3}));
}

TEST(ProgressCallback, AReportOnTheReceiversOwnThreadIsADirectCall) {
    // No event loop runs here: a queued call would never arrive, a blocking one would wait for itself.
    ThreadRecordingReceiver receiver;
    ReportProgress({&receiver, &ProgressReceiver::reportProgress}, 4);
    EXPECT_EQ(receiver.statuses, QList<int>{4});
    EXPECT_EQ(receiver.threads, QList<QThread*>{QThread::currentThread()});
}

TEST(ProgressCallback, EmptyMembersMeanNoReportsAndNoCancel) {
    struct Case {
        const char* name;
        bool withObject;
        bool withSelector;
        bool reported;
        bool cancelAsked;
    } cases[] = {
        {"object and selector", true, true, true, true},
        {"object alone answers the cancel question", true, false, false, true},
        {"no object", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRecordingReceiver receiver(/*cancelFrom=*/1);
        const ProgressCallbackInfo callback{c.withObject ? &receiver : nullptr,
                                            c.withSelector ? &ProgressReceiver::reportProgress : nullptr};
        ReportProgress(callback, ProgressStatusNextFile);
        EXPECT_EQ(receiver.statuses.size(), c.reported ? 1 : 0);
        EXPECT_EQ(IsConversionCancelled(callback), c.cancelAsked);
        EXPECT_EQ(receiver.queries.load(), c.cancelAsked ? 1 : 0);
    }
}

TEST(ProgressCallback, TheCancelQuestionIsAskedOnTheAskingThread) {
    // The export thread asks while the main thread may be blocked in an alert: no hand-over to the
    // receiver's thread.
    ThreadRecordingReceiver receiver(/*cancelFrom=*/2);
    const ProgressCallbackInfo callback{&receiver, nullptr};
    bool first = true;
    bool second = false;
    std::thread asker([&] {
        first = IsConversionCancelled(callback);
        second = IsConversionCancelled(callback);
    });
    asker.join();  // no events served here
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}
