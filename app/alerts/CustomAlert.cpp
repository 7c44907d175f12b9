/*
 * Runs one alert from any thread and keeps its answer in responseCode_. present copies the texts
 * under the mutex, then answers at once when alerts are suppressed, a hook is set or no widget
 * application exists. Otherwise it makes a shared AlertWait, registers it and has the main thread
 * build the dialog: run through exec on the main thread, or opened by a queued call from a worker.
 * The asking thread then blocks on the wait, whose end callback, monitorAlertDidEnd, stores the
 * answer before the wait releases that thread.
 */
#include "CustomAlert.h"

#include "AlertControl.h"
#include "AlertDialog.h"
#include "AlertWait.h"
#include "MainThread.h"

#include <QApplication>
#include <QMetaObject>

namespace {

// Example: QString() becomes "", an empty but non-null string.
QString EmptyWhenNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }

}  // namespace

CustomAlert::CustomAlert() = default;

CustomAlert::CustomAlert(const QString& title, const QString& message, const QString& defaultButton,
                         const QString& alterButton, const QString& otherButton)
    : title_(EmptyWhenNull(title)),
      message_(EmptyWhenNull(message)),
      defaultButton_(defaultButton),
      alterButton_(alterButton),
      otherButton_(otherButton) {}

CustomAlert::~CustomAlert() = default;

void CustomAlert::showModalSheet() { present(Presentation::Sheet); }

void CustomAlert::showModalSheetUsingAlert() {
    if (message().isNull()) return;
    present(Presentation::SheetWithView);
}

void CustomAlert::showModalAlert() { present(Presentation::Panel); }

void CustomAlert::wait() { present(Presentation::Sheet); }

void CustomAlert::monitorAlertDidEnd(qint64 returnCode) {
    // Read the wait before storing the answer: once the wait is released the asking thread may go on and
    // destroy this object.
    std::shared_ptr<AlertWait> wait = condLock_;
    responseCode_.store(returnCode);
    // Reached through the wait's own callback, end returns at once because the wait is already
    // answered; called directly, end runs the callback, which re-enters here once and stops at
    // that same check.
    if (wait) wait->end(returnCode);
}

void CustomAlert::present(Presentation how) {
    AlertRequest request;
    {
        // Everything is copied under one lock so setters on other threads cannot mix two versions
        // into one request; a panel drops the window, and only SheetWithView takes the view.
        std::lock_guard lock(mutex_);
        request.title = title_;
        request.message = message_;
        request.defaultButton = defaultButton_;
        request.alternateButton = alterButton_;
        request.otherButton = otherButton_;
        request.window = how == Presentation::Panel ? nullptr : window_.data();
        request.accessoryView = how == Presentation::SheetWithView ? view_.data() : nullptr;
    }
    request.style = alertStyle();
    request.applicationModal = how == Presentation::Panel;
    request.escapeAnswer = escapeAnswer();
    // Example: an alternate button titled "Cancel" gives 0; a null alternate gives 1.
    const qint64 dismiss = AlertDismissAnswer(request.alternateButton);

    if (AlertsSuppressed()) {
        responseCode_.store(dismiss);
        return;
    }
    // The hook gets a copy of the request, runs on this thread with no lock held, and its return
    // value is the answer.
    if (AlertHook hook = CurrentAlertHook()) {
        responseCode_.store(hook(request));
        return;
    }
    // Without a widget application there is nothing to show the alert with.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        responseCode_.store(dismiss);
        return;
    }

    // The wait exists before the window can be answered.
    auto wait = std::make_shared<AlertWait>(dismiss, [this](qint64 code) { monitorAlertDidEnd(code); });
    // The wait's callback captures this; end runs it once and then clears it, and present blocks
    // until that has happened, so the alert is alive for that call.
    condLock_ = wait;
    if (!RegisterAlertWait(wait)) {  // suppressed meanwhile
        condLock_.reset();
        responseCode_.store(dismiss);
        return;
    }
    responseCode_.store(kAlertResponsePending);

    const AlertContent content{request.title,           request.message,     request.defaultButton,
                               request.alternateButton, request.otherButton, request.style,
                               request.escapeAnswer};
    // Guarded pointers: a window or view deleted before the queued call runs reads as null there.
    QPointer<QWidget> window(request.window);
    QPointer<QWidget> view(request.accessoryView);
    const bool applicationModal = request.applicationModal;
    // Runs on the main thread; makes the window, or nothing when the alert was answered (released) before.
    auto makeDialog = [wait, content, window, view, applicationModal, dismiss]() -> AlertDialog* {
        // Example: CancelAllOpenAlerts answered the wait before the queued call ran, so no window
        // is made.
        if (wait->isAnswered()) return nullptr;
        if (AlertsSuppressed()) {
            wait->end(dismiss);
            return nullptr;
        }
        QWidget* parent = nullptr;
        // A panel has no parent; a sheet uses its window's top-level window, else the active
        // window, and with neither it becomes application modal.
        if (!applicationModal) parent = window != nullptr ? window->window() : QApplication::activeWindow();
        auto* dialog = new AlertDialog(content, parent, view.data());
        dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        wait->setDialog(dialog);
        QObject::connect(dialog, &AlertDialog::answered, dialog, [wait](qint64 answer) { wait->end(answer); });
        // A window destroyed unanswered (its parent window was deleted) releases the wait.
        QObject::connect(dialog, &QObject::destroyed, [wait, dismiss] { wait->end(dismiss); });
        return dialog;
    };

    if (IsMainThread()) {
        QPointer<AlertDialog> dialog = makeDialog();
        if (dialog != nullptr) dialog->exec();
        wait->end(dismiss);  // no effect when answered; closes the wait if the window went away unanswered
        // The dialog may already be gone, e.g. destroyed with its parent during exec; the guarded
        // pointer then reads null and delete does nothing.
        delete dialog.data();
    } else {
        // open(), not a blocking call into exec(): nested loops unwind last-in first-out, so a blocking
        // hand-over would keep an earlier-answered worker waiting until every later alert was answered.
        QMetaObject::invokeMethod(
            qApp,
            [makeDialog] {
                if (AlertDialog* dialog = makeDialog()) {
                    // No exec call returns here to delete the dialog, so it deletes itself once
                    // finished.
                    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
                    dialog->open();
                }
            },
            Qt::QueuedConnection);
    }
    // On the main thread the wait is already answered by now, so this returns at once.
    wait->waitForAnswer();
    // The wait is removed only after the answer, so CancelAllOpenAlerts can reach it for as long
    // as the alert is open.
    UnregisterAlertWait(wait);
    condLock_.reset();
}

// Each accessor locks because present may read these fields from another thread at the same time.
QString CustomAlert::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}
void CustomAlert::setTitle(const QString& title) {
    std::lock_guard lock(mutex_);
    title_ = title;
}
QString CustomAlert::message() const {
    std::lock_guard lock(mutex_);
    return message_;
}
void CustomAlert::setMessage(const QString& message) {
    std::lock_guard lock(mutex_);
    message_ = message;
}
QString CustomAlert::defaultButton() const {
    std::lock_guard lock(mutex_);
    return defaultButton_;
}
void CustomAlert::setDefaultButton(const QString& title) {
    std::lock_guard lock(mutex_);
    defaultButton_ = title;
}
QString CustomAlert::alterButton() const {
    std::lock_guard lock(mutex_);
    return alterButton_;
}
void CustomAlert::setAlterButton(const QString& title) {
    std::lock_guard lock(mutex_);
    alterButton_ = title;
}
QString CustomAlert::otherButton() const {
    std::lock_guard lock(mutex_);
    return otherButton_;
}
void CustomAlert::setOtherButton(const QString& title) {
    std::lock_guard lock(mutex_);
    otherButton_ = title;
}
QWidget* CustomAlert::window() const {
    std::lock_guard lock(mutex_);
    return window_.data();
}
void CustomAlert::setWindow(QWidget* window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}
QWidget* CustomAlert::view() const {
    std::lock_guard lock(mutex_);
    return view_.data();
}
void CustomAlert::setView(QWidget* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
}

qint64 RunAlertSheet(const QString& title, const QString& message, const QString& defaultButton,
                     const QString& alternateButton, const QString& otherButton, QWidget* window) {
    CustomAlert alert(title, message, defaultButton, alternateButton, otherButton);
    if (window != nullptr) alert.setWindow(window);
    alert.showModalSheet();  // waits for the answer on any thread
    return alert.responseCode();
}

qint64 RunAlertSheetWithAccessoryView(const QString& title, const QString& message, const QString& defaultButton,
                                      const QString& alternateButton, const QString& otherButton, QWidget* window,
                                      QWidget* accessoryView) {
    CustomAlert alert(title, message, defaultButton, alternateButton, otherButton);
    if (window != nullptr) alert.setWindow(window);
    if (accessoryView != nullptr) alert.setView(accessoryView);
    // The constructor turned a null message into an empty one, so the null check in
    // showModalSheetUsingAlert never stops this alert.
    alert.showModalSheetUsingAlert();
    return alert.responseCode();
}
