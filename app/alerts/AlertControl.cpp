#include "AlertControl.h"

#include "AlertWait.h"
#include "MainThread.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

AlertHook& Hook() {
    static AlertHook hook;
    return hook;
}

// The registry of open alerts and the suppression flag share one lock, so an alert either registers before
// suppression starts (and CancelAllOpenAlerts reaches it) or sees the flag and never waits.
struct Registry {
    std::mutex mutex;
    bool suppressed = false;
    std::vector<std::shared_ptr<AlertWait>> waits;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

bool RegisterAlertWait(const std::shared_ptr<AlertWait>& wait) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.suppressed) return false;
    registry.waits.push_back(wait);
    return true;
}

void UnregisterAlertWait(const std::shared_ptr<AlertWait>& wait) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.waits, wait);
}

AlertHook SetAlertHook(AlertHook hook) {
    std::lock_guard lock(HookMutex());
    return std::exchange(Hook(), std::move(hook));
}

// Called by the alerts themselves: a copy, so the hook runs without the lock.
AlertHook CurrentAlertHook() {
    std::lock_guard lock(HookMutex());
    return Hook();
}

qint64 AlertDismissAnswer(const QString& alternateButton) { return alternateButton.isNull() ? 1 : 0; }

void SetAlertsSuppressed(bool suppressed) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.suppressed = suppressed;
}

bool AlertsSuppressed() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.suppressed;
}

void CancelAllOpenAlerts() {
    RunOnMainThread([] {
        std::vector<std::shared_ptr<AlertWait>> waits;
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            waits = registry.waits;
        }
        for (const std::shared_ptr<AlertWait>& wait : waits) {
            // Closing the window answers through the dialog's own path; an alert whose window is not open yet
            // is answered directly, and its window will not open.
            if (AlertDialog* dialog = wait->dialog()) dialog->finishWith(wait->dismissAnswer());
            wait->end(wait->dismissAnswer());
        }
    });
}

int OpenAlertCount() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return static_cast<int>(registry.waits.size());
}
