/*
 * Installs, once per process, a poppler-qt6 debug and error handler that discards every message.
 */
#include "PopplerMessages.h"

#include <poppler-qt6.h>

#include <mutex>

namespace {
void IgnorePopplerMessage(const QString&, const QVariant&) {}
}  // namespace

void SilencePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant());
    });
}
