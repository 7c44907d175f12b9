#include "PopplerMessages.h"

#include <poppler-qt6.h>
#include <poppler/cpp/poppler-global.h>

#include <mutex>

namespace {
void IgnorePopplerMessage(const QString&, const QVariant&) {}
void IgnorePopplerCppMessage(const std::string&, void*) {}
}  // namespace

void SilencePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant());
        poppler::set_debug_error_function(IgnorePopplerCppMessage, nullptr);
    });
}
