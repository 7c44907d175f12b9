#pragma once
// The window of one alert: an icon, the main text, the informative text, an optional accessory view and up to
// three buttons (default, alternate, other).
//
// Both texts are shown as plain text, so markup and format characters in file or preset names appear exactly
// as written. The answer is the button clicked: 1 default, 0 alternate, -1 other. Escape, closing the window
// and Enter answer the default button. A null default title shows a standard "OK" button, so an alert can
// always be answered with a click; null alternate and other titles leave those buttons out. A window hidden
// or destroyed without an answer counts as dismissed: the alternate button when there is one, else the default.
//
// Threads: main thread only (it is a widget). Ownership: the dialog belongs to its parent window when it has
// one, else to whoever created it; the accessory view is borrowed and handed back to its previous parent
// (hidden) when the alert ends or the dialog is destroyed, so the caller's view outlives the alert.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;

// What an alert shows. Null button titles mean "no such button".
struct AlertContent {
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton;
    QString otherButton;
    quint64 style = 0;  // 0 warning, 1 informational, 2 critical; any other value shows a warning
    qint64 escapeAnswer = 1;  // what Escape and the close button answer (the default button unless set)
};

// The icon an alert shows for a style.
enum class AlertIcon { Warning, Information, Critical };
AlertIcon AlertIconForStyle(quint64 style);

class AlertDialog : public QDialog {
    Q_OBJECT
public:
    // Object names of the parts, for tests and accessibility tools.
    static constexpr const char* kObjectName = "alertPanel";
    static constexpr const char* kTitleLabelName = "alertTitleLabel";
    static constexpr const char* kMessageLabelName = "alertMessageLabel";
    static constexpr const char* kIconLabelName = "alertIconLabel";
    static constexpr const char* kDefaultButtonName = "alertDefaultButton";
    static constexpr const char* kAlternateButtonName = "alertAlternateButton";
    static constexpr const char* kOtherButtonName = "alertOtherButton";
    // Each button's title as given (its text may carry doubled ampersands), a QString property.
    static constexpr const char* kButtonTitleProperty = "alertButtonTitle";

    // parent: the window the alert is modal on, or nullptr for an application-modal alert. accessoryView may be
    // nullptr. The window title is the application name.
    AlertDialog(const AlertContent& content, QWidget* parent, QWidget* accessoryView = nullptr);
    ~AlertDialog() override;

    AlertIcon icon() const { return icon_; }
    bool isAnswered() const { return answered_; }

    // Ends the alert with the given answer, as if the matching button had been clicked: emits answered once
    // and closes the dialog. Later calls do nothing.
    void finishWith(qint64 answer);

    // Clicks the visible button with this title; false when there is none.
    bool clickButton(const QString& title);

    // Every alert dialog currently shown and not yet answered.
    static QList<AlertDialog*> openDialogs();

signals:
    // The user's (or the program's) answer: 1 default, 0 alternate, -1 other. Emitted exactly once.
    void answered(qint64 answer);

public slots:
    // Escape and the window's close button answer the content's escape answer (the default button).
    void reject() override;

protected:
    // A window hidden by the program without an answer (not by minimising) ends with the dismissal answer.
    void hideEvent(QHideEvent* event) override;

private:
    void wireButton(QPushButton* button, const QString& title, const char* objectName, qint64 answer);
    void releaseAccessoryView();

    AlertIcon icon_;
    qint64 dismissAnswer_;
    qint64 escapeAnswer_ = 1;
    bool answered_ = false;
    QPointer<QWidget> accessoryView_;
    QPointer<QWidget> accessoryOwner_;
};
