#pragma once
// The wait of one alert for its answer, shared between the thread that asks and the main thread. Internal to
// the alerts code (CustomAlert and AlertControl), with the registry of open alerts.
//
// The future is taken when the object is made, before any window exists, so an answer that comes early is
// never lost. The answer is given once, on the main thread: end() runs the end callback (which records the
// answer in the alert) and only then releases the waiting thread, so the alert is still alive while the
// callback runs. After end() the callback is never called again.
//
// Ownership: held by shared pointer by the asking alert, the registry of open alerts and the dialog's
// connections, so whichever lets go last frees it.

#include "AlertControl.h"
#include "AlertDialog.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class AlertWait {
public:
    AlertWait(qint64 dismissAnswer, std::function<void(qint64)> endCallback);

    qint64 dismissAnswer() const { return dismissAnswer_; }
    bool isAnswered() const { return answered_.load(); }

    // Main thread: gives the answer (once).
    void end(qint64 answer);

    // The asking thread: blocks until end() has given the answer and returns it. Call once.
    qint64 waitForAnswer();

    // Main thread: the window showing the alert, once it exists.
    void setDialog(AlertDialog* dialog) { dialog_ = dialog; }
    AlertDialog* dialog() const { return dialog_; }

private:
    const qint64 dismissAnswer_;
    std::function<void(qint64)> endCallback_;
    std::atomic<bool> answered_{false};
    std::promise<qint64> promise_;
    std::future<qint64> future_;
    QPointer<AlertDialog> dialog_;
};

// Adds a wait to the registry of open alerts; false (and nothing added) while alerts are suppressed.
bool RegisterAlertWait(const std::shared_ptr<AlertWait>& wait);
void UnregisterAlertWait(const std::shared_ptr<AlertWait>& wait);

// A copy of the hook set with SetAlertHook (empty when none).
AlertHook CurrentAlertHook();
