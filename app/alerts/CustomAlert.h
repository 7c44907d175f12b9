#pragma once
// Alerts that ask the user a question and return the answer to the caller, on any thread.
//
// RunAlertSheet is the entry the application uses: it shows the alert modal on `window` (else on the active
// window, else application-wide) and returns 1 for the default button, 0 for the alternate and -1 for the
// other button. A null QString stands for "no such button"; a null title or message shows an empty text.
// Texts are shown as plain text, exactly as given. Escape answers the default button unless an alert sets
// another escape answer.
//
// Threads: callable from any thread. On the main thread the alert runs a nested event loop (QDialog::exec),
// so queued calls, timers and other events keep being served while it waits. On another thread the window is
// opened on the main thread without a nested loop (QDialog::open) and the calling thread blocks until it is
// answered; the main thread must be running its event loop. Several threads may wait at once; each returns as
// soon as its own alert is answered.
//
// Seams: AlertControl.h has the hook that answers alerts in place of the user, and the release of every open
// alert at shutdown.
//
// Ownership: a CustomAlert holds its texts, and guarded (non-owning) pointers to its window and accessory
// view; the accessory view is lent to the alert window while it is shown and given back afterwards.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class AlertWait;

// responseCode while an alert is shown and not yet answered.
inline constexpr qint64 kAlertResponsePending = 2147483647;

class CustomAlert {
public:
    // No texts, no buttons, no window; responseCode -1, style 0.
    CustomAlert();
    // A null title or message becomes the empty string; button titles are kept as given (null: no button).
    CustomAlert(const QString& title, const QString& message, const QString& defaultButton,
                const QString& alterButton, const QString& otherButton);
    ~CustomAlert();
    CustomAlert(const CustomAlert&) = delete;
    CustomAlert& operator=(const CustomAlert&) = delete;

    // Shows the alert modal on its window (or the active window) and returns once it is answered; the
    // answer is in responseCode.
    void showModalSheet();
    // The same with the accessory view under the texts. Shows nothing when the message is null.
    void showModalSheetUsingAlert();
    // An application-modal alert, attached to no window.
    void showModalAlert();
    // For a thread that must not run the event loop: has the main thread show the alert and blocks until
    // it is answered (on the main thread itself, the same as showModalSheet).
    void wait();
    // The end of the alert: stores the answer and releases the thread waiting for it. Main thread.
    void monitorAlertDidEnd(qint64 returnCode);

    QString title() const;
    void setTitle(const QString& title);
    QString message() const;
    void setMessage(const QString& message);
    QString defaultButton() const;
    void setDefaultButton(const QString& title);
    QString alterButton() const;
    void setAlterButton(const QString& title);
    QString otherButton() const;
    void setOtherButton(const QString& title);
    // -1 after creation, kAlertResponsePending while shown, then 1, 0 or -1.
    qint64 responseCode() const { return responseCode_.load(); }
    void setResponseCode(qint64 code) { responseCode_.store(code); }
    // 0 warning, 1 informational, 2 critical; any other value shows a warning.
    quint64 alertStyle() const { return alertStyle_.load(); }
    void setAlertStyle(quint64 style) { alertStyle_.store(style); }
    // What Escape (and the window's close button) answers: the default button (1) unless set, e.g. to 0 where
    // the default button would replace or remove something.
    qint64 escapeAnswer() const { return escapeAnswer_.load(); }
    void setEscapeAnswer(qint64 answer) { escapeAnswer_.store(answer); }
    QWidget* window() const;
    void setWindow(QWidget* window);
    QWidget* view() const;
    void setView(QWidget* view);

private:
    enum class Presentation { Sheet, SheetWithView, Panel };
    void present(Presentation how);

    mutable std::mutex mutex_;  // guards the texts, window and view
    QString title_;
    QString message_;
    QString defaultButton_;
    QString alterButton_;
    QString otherButton_;
    QPointer<QWidget> window_;
    QPointer<QWidget> view_;
    std::atomic<qint64> responseCode_{-1};
    std::atomic<quint64> alertStyle_{0};
    std::atomic<qint64> escapeAnswer_{1};
    // Present only while the alert waits for its answer; it also holds the alert's window.
    std::shared_ptr<AlertWait> condLock_;
};

// Shows an alert with up to three buttons and returns the answer: 1 default, 0 alternate, -1 other.
qint64 RunAlertSheet(const QString& title, const QString& message, const QString& defaultButton,
                     const QString& alternateButton, const QString& otherButton, QWidget* window = nullptr);

// The same with an accessory view (may be nullptr) under the texts.
qint64 RunAlertSheetWithAccessoryView(const QString& title, const QString& message, const QString& defaultButton,
                                      const QString& alternateButton, const QString& otherButton, QWidget* window,
                                      QWidget* accessoryView);
