/*
 * Builds the window of one alert and turns every way it can close into a single answer. The
 * constructor lays out the icon, the texts, an optional borrowed accessory view and the buttons,
 * and wireButton ties each button to its answer. A click, Escape, the close button and a hide by
 * the program all reach finishWith, which the answered_ flag lets through once: it hands the view
 * back, emits answered and closes the dialog. clickButton and openDialogs let code drive open
 * alerts by button title.
 */
#include "AlertDialog.h"

#include "AlertControl.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

// Example: style 7 has no case of its own and falls to default, so it shows a warning icon.
AlertIcon AlertIconForStyle(quint64 style) {
    switch (style) {
        case 1: return AlertIcon::Information;
        case 2: return AlertIcon::Critical;
        default: return AlertIcon::Warning;  // 0, and any value without an icon of its own
    }
}

namespace {

QStyle::StandardPixmap PixmapForIcon(AlertIcon icon) {
    switch (icon) {
        case AlertIcon::Information: return QStyle::SP_MessageBoxInformation;
        case AlertIcon::Critical: return QStyle::SP_MessageBoxCritical;
        // Warning breaks out of the switch so that the final return also covers any value outside
        // the three enumerators.
        case AlertIcon::Warning: break;
    }
    return QStyle::SP_MessageBoxWarning;
}

QLabel* PlainLabel(const QString& text, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // Rich-text detection would turn "<b>" in a file name into bold text: the texts are always plain.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(320);
    return label;
}

// Button titles are shown as written: a "&" is a character, not a keyboard mnemonic.
QString EscapeMnemonic(QString title) { return title.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

AlertDialog::AlertDialog(const AlertContent& content, QWidget* parent, QWidget* accessoryView)
    : QDialog(parent), icon_(AlertIconForStyle(content.style)),
      dismissAnswer_(AlertDismissAnswer(content.alternateButton)),
      escapeAnswer_(content.escapeAnswer),
      accessoryView_(accessoryView) {
    setObjectName(QLatin1String(kObjectName));
    setWindowTitle(QCoreApplication::applicationName());
    setModal(true);

    auto* grid = new QGridLayout(this);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QLatin1String(kIconLabelName));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(PixmapForIcon(icon_), nullptr, this).pixmap(iconSize, iconSize));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(iconLabel, 0, 0, 3, 1, Qt::AlignTop);

    QLabel* titleLabel = PlainLabel(content.title, kTitleLabelName, this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    grid->addWidget(titleLabel, 0, 1);
    grid->addWidget(PlainLabel(content.message, kMessageLabelName, this), 1, 1);

    if (accessoryView != nullptr) {
        // The previous parent is recorded before addWidget reparents the view into this dialog, so
        // releaseAccessoryView can give it back.
        accessoryOwner_ = accessoryView->parentWidget();
        grid->addWidget(accessoryView, 2, 1);
        accessoryView->show();
    }

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("alertButtons"));
    grid->addWidget(buttons, 3, 0, 1, 2);

    // Without a title of its own the default button is the standard "OK" button.
    QPushButton* defaultButton = nullptr;
    if (content.defaultButton.isNull()) {
        defaultButton = buttons->addButton(QDialogButtonBox::Ok);
        // The recorded title drops the mnemonic marker, e.g. a text of "&OK" is recorded as "OK",
        // so clickButton finds it by its visible words.
        wireButton(defaultButton, QString(defaultButton->text()).remove(QLatin1Char('&')), kDefaultButtonName, 1);
    } else {
        // The shown text doubles ampersands while the property keeps the title as given, so "Save
        // & Close" displays as written and clickButton finds it under that same string.
        defaultButton = buttons->addButton(EscapeMnemonic(content.defaultButton), QDialogButtonBox::AcceptRole);
        wireButton(defaultButton, content.defaultButton, kDefaultButtonName, 1);
    }
    if (!content.alternateButton.isNull())
        wireButton(buttons->addButton(EscapeMnemonic(content.alternateButton), QDialogButtonBox::RejectRole),
                   content.alternateButton, kAlternateButtonName, 0);
    if (!content.otherButton.isNull())
        wireButton(buttons->addButton(EscapeMnemonic(content.otherButton), QDialogButtonBox::DestructiveRole),
                   content.otherButton, kOtherButtonName, -1);
    defaultButton->setDefault(true);
    defaultButton->setFocus();
}

AlertDialog::~AlertDialog() { releaseAccessoryView(); }

void AlertDialog::wireButton(QPushButton* button, const QString& title, const char* objectName, qint64 answer) {
    button->setObjectName(QLatin1String(objectName));
    button->setProperty(kButtonTitleProperty, title);
    // The answer is tied to the button itself, never to its role's standard result.
    connect(button, &QPushButton::clicked, this, [this, answer] { finishWith(answer); });
}

void AlertDialog::finishWith(qint64 answer) {
    // answered_ is set before done() because done hides the window, and the hideEvent that follows
    // must see the alert as answered instead of finishing it again with the dismissal answer.
    if (answered_) return;
    answered_ = true;
    releaseAccessoryView();
    emit answered(answer);
    // Only the default answer maps to Accepted: an other-button click emits -1 while exec returns
    // Rejected (0), so the exact answer comes from the signal.
    done(answer == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void AlertDialog::reject() { finishWith(escapeAnswer_); }

void AlertDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising; only a hide by the
    // program without an answer ends the alert, with the dismissal answer.
    if (!event->spontaneous() && !answered_) finishWith(dismissAnswer_);
}

bool AlertDialog::clickButton(const QString& title) {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Matching uses the stored title, not the shown text, and skips hidden or disabled
        // buttons; the first match in child order is clicked.
        if (button->property(kButtonTitleProperty).toString() == title && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

QList<AlertDialog*> AlertDialog::openDialogs() {
    QList<AlertDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AlertDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && !dialog->isAnswered()) dialogs.append(dialog);
    }
    return dialogs;
}

void AlertDialog::releaseAccessoryView() {
    if (accessoryView_ == nullptr) return;
    // The guarded pointer is cleared first, so a second call (finishWith, then the destructor)
    // does nothing.
    QWidget* view = accessoryView_;
    accessoryView_ = nullptr;
    if (view->parentWidget() != this) return;  // already taken away by its owner
    layout()->removeWidget(view);
    view->hide();
    // When the previous owner has been deleted, the guarded pointer reads null and the view is
    // left hidden without a parent.
    view->setParent(accessoryOwner_);
}
