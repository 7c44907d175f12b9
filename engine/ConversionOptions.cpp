#include "ConversionOptions.h"

#include <QMetaObject>
#include <QThread>

void ReportProgress(const ProgressCallbackInfo& callback, int status) {
    if (!callback.object || !callback.selector) return;
    // A blocking queued call to the caller's own thread would wait for itself: call directly there.
    const Qt::ConnectionType type = callback.object->thread() == QThread::currentThread()
                                        ? Qt::DirectConnection
                                        : Qt::BlockingQueuedConnection;
    QMetaObject::invokeMethod(callback.object, callback.selector, type, Q_ARG(int, status));
}

bool IsConversionCancelled(const ProgressCallbackInfo& callback) {
    if (!callback.object) return false;
    bool cancelled = false;
    QMetaObject::invokeMethod(callback.object, "isConversionCancelled", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, cancelled));
    return cancelled;
}
