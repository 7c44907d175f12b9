#include "ConversionOptions.h"

#include <QMetaObject>
#include <QThread>

void ReportProgress(const ProgressCallbackInfo& callback, int status) {
    ProgressReceiver* receiver = callback.object;
    const ProgressSelector selector = callback.selector;
    if (!receiver || !selector) return;
    // A blocking queued call to the caller's own thread would wait for itself: call directly there.
    if (receiver->thread() == QThread::currentThread()) {
        (receiver->*selector)(status);
        return;
    }
    QMetaObject::invokeMethod(
        receiver, [receiver, selector, status] { (receiver->*selector)(status); }, Qt::BlockingQueuedConnection);
}

bool IsConversionCancelled(const ProgressCallbackInfo& callback) {
    return callback.object && callback.object->isConversionCancelled();
}
