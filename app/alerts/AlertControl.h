#pragma once
// Process-wide control over alerts: a hook that answers alerts in place of the user, and the release of
// alerts when the window closes.
//
// The hook is the test seam of every piece of code that asks the user something through RunAlertSheet: while
// one is set, no alert window is shown and the hook's return value is the answer. It is called on the thread
// that asks (a worker or the main thread) with no lock held, so it must be safe to call from any thread; it
// does not need the main thread's event loop.
//
// Shutdown: a worker blocked in an alert waits for the main thread. When the window closes, call
//     SetAlertsSuppressed(true);
//     CancelAllOpenAlerts();
// before waiting for the workers: every open or pending alert is then answered with its dismissal answer
// (the alternate button when it has one, else the default button), and alerts asked afterwards are answered
// the same way at once, without a window.
//
// Threads: every function may be called from any thread; CancelAllOpenAlerts does its work on the main
// thread (waiting for it when called elsewhere).

#include <QString>

#include <functional>

class QWidget;

// One question, as the hook sees it. Null button titles mean "no such button".
struct AlertRequest {
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton;
    QString otherButton;
    quint64 style = 0;                 // 0 warning, 1 informational, 2 critical
    QWidget* window = nullptr;         // the window the alert belongs to, if the caller named one
    QWidget* accessoryView = nullptr;  // the accessory view, if any
    bool applicationModal = false;     // an alert panel rather than a sheet on a window
    qint64 escapeAnswer = 1;           // what Escape and the close button answer
};

// Answers 1 (default), 0 (alternate) or -1 (other).
using AlertHook = std::function<qint64(const AlertRequest&)>;

// Installs a hook (an empty function removes it) and returns the previous one.
AlertHook SetAlertHook(AlertHook hook);

// Installs a hook for the lifetime of the object and restores the previous one afterwards.
class ScopedAlertHook {
public:
    explicit ScopedAlertHook(AlertHook hook) : previous_(SetAlertHook(std::move(hook))) {}
    ~ScopedAlertHook() { SetAlertHook(std::move(previous_)); }
    ScopedAlertHook(const ScopedAlertHook&) = delete;
    ScopedAlertHook& operator=(const ScopedAlertHook&) = delete;

private:
    AlertHook previous_;
};

// The answer an alert gets when it is dismissed by the program: 0 when it has an alternate button, else 1.
qint64 AlertDismissAnswer(const QString& alternateButton);

// While suppressed, alerts are not shown; each is answered at once with its dismissal answer.
void SetAlertsSuppressed(bool suppressed);
bool AlertsSuppressed();

// Answers every alert that is open, or asked and about to open, with its dismissal answer and closes its
// window; the threads waiting for them return.
void CancelAllOpenAlerts();

// The number of alerts asked and not yet answered (open, or queued to open on the main thread).
int OpenAlertCount();
