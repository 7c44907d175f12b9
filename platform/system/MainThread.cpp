#include "MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

#include "Failure.h"

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // An exception must not unwind through the event loop of the main thread: carry it back whole (whatever
    // its type) and rethrow it here, so a queued call fails exactly as a direct one would. A failure reason
    // recorded on the main thread comes back too.
    std::exception_ptr failure;
    QString reason;
    QMetaObject::invokeMethod(
        app,
        [&fn, &failure, &reason] {
            FailureScope scope;
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
            if (scope.hasReason()) reason = scope.reason();
        },
        Qt::BlockingQueuedConnection);
    if (!reason.isEmpty()) Fail(reason);
    if (failure) std::rethrow_exception(failure);
}
