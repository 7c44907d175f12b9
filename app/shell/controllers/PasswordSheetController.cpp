// PasswordSheetController: the sheet that asks for the password of an encrypted PDF while files are added.
#include "PasswordSheetController.h"

#include "MainThread.h"
#include "TextFormatting.h"
#include "ui_PasswordSheet.h"

#include <QDialog>
#include <QPushButton>

#include <climits>

PasswordSheetController::PasswordSheetController(QWidget* window, const std::atomic<bool>* quitting)
    : m_quitting(quitting), m_passwordUi(std::make_unique<Ui::PasswordSheet>()) {
    m_passwordDialog = new QDialog(window);
    m_passwordUi->setupUi(m_passwordDialog);
    m_passwordDialog->setWindowModality(Qt::WindowModal);
    connect(m_passwordUi->passwordOkayButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordOkayButtonOutlet); });
    connect(m_passwordUi->passwordSkipButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordSkipButtonOutlet); });
    connect(m_passwordUi->passwordCancelButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordCancelButtonOutlet); });
    connect(m_passwordDialog, &QDialog::finished, this, [this] { passwordSheetDidEnd(); });
}

PasswordSheetController::~PasswordSheetController() = default;

void PasswordSheetController::cancelShownSheet() {
    if (m_passwordDialog && m_passwordDialog->isVisible())
        PasswordButtonAction(m_passwordUi->passwordCancelButtonOutlet);
}

PasswordSheetAnswer PasswordSheetController::AskForPassword(const QString& fileName, const QString& fieldText,
                                                            bool wrongPassword) {
    PasswordSheetAnswer cancelled{PasswordSheetAnswer::Cancel, fieldText, false};
    if (m_quitting->load()) return cancelled;
    auto promise = std::make_shared<std::promise<PasswordSheetAnswer>>();
    std::future<PasswordSheetAnswer> answer = promise->get_future();
    {
        std::lock_guard<std::mutex> lock(m_passwordLock);
        m_passwordPromise = promise;
    }
    // The sheet is opened on the main thread without waiting there; this worker waits for the answer and
    // never runs an event loop of its own.
    QMetaObject::invokeMethod(
        this,
        [this, fileName, fieldText, wrongPassword] {
            if (m_quitting->load()) {
                m_pendingAnswer = {PasswordSheetAnswer::Cancel, fieldText, false};
                m_pendingAnswerSet = true;
                passwordSheetDidEnd();
                return;
            }
            //% "The file “%1” is protected. Enter its password to add it."
            QString message = FormatText(qtTrId("PasswordAlertMsg"), {fileName});
            //% "The password is not correct, or it does not allow printing. Try again."
            if (wrongPassword) message = qtTrId("PasswordWrongMsg") + QLatin1Char('\n') + message;
            m_passwordUi->passwordAlertMsgOutlet->setText(message);
            m_passwordUi->passwordDialogTextFieldOutlet->setText(fieldText);
            beginPasswordSheet();
        },
        Qt::QueuedConnection);
    return answer.get();
}

void PasswordSheetController::beginPasswordSheet() {
    responseCode = INT_MAX;
    m_pendingAnswerSet = false;
    m_passwordUi->passwordDialogTextFieldOutlet->setFocus();
    m_passwordDialog->open();
}

void PasswordSheetController::EndPasswordSheet() {
    RunOnMainThread([this] {
        if (m_passwordDialog->isVisible()) m_passwordDialog->done(QDialog::Accepted);
    });
}

void PasswordSheetController::PasswordButtonAction(QObject* sender) {
    PasswordSheetAnswer::Button button = PasswordSheetAnswer::OK;
    if (sender == m_passwordUi->passwordSkipButtonOutlet) button = PasswordSheetAnswer::Skip;
    else if (sender == m_passwordUi->passwordCancelButtonOutlet) button = PasswordSheetAnswer::Cancel;
    m_pendingAnswer = {button, m_passwordUi->passwordDialogTextFieldOutlet->text(),
                       m_passwordUi->passwordApplyAllCheckButtonOutlet->isChecked()};
    m_pendingAnswerSet = true;
    EndPasswordSheet();
}

void PasswordSheetController::passwordSheetDidEnd() {
    responseCode = 1;
    // Closed without a button (Escape, the window going away): the harmless answer is Cancel, which keeps
    // every entry added so far and stops the batch.
    if (!m_pendingAnswerSet)
        m_pendingAnswer = {PasswordSheetAnswer::Cancel, m_passwordUi->passwordDialogTextFieldOutlet->text(),
                           m_passwordUi->passwordApplyAllCheckButtonOutlet->isChecked()};
    m_pendingAnswerSet = false;
    std::shared_ptr<std::promise<PasswordSheetAnswer>> promise;
    {
        std::lock_guard<std::mutex> lock(m_passwordLock);
        promise.swap(m_passwordPromise);
    }
    if (promise) promise->set_value(m_pendingAnswer);
}
