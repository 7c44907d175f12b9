// AppDelegate: turning one candidate file into a list entry, and the password sheet that asks for the
// password of an encrypted PDF while files are added.
#include "AppDelegate.h"

#include "FailureListAlert.h"
#include "MainThread.h"
#include "SourceListModel.h"
#include "TextFormatting.h"
#include "ui_MainWindow.h"
#include "ui_PasswordSheet.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

#include <climits>

void AppDelegate::InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index) {
    Q_UNUSED(isDir);
    auto clearSortIndicator = [this] {
        m_ui->imageListTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m_sortedBywidthFlag = true;
    };
    SourceFileRefusal refusal;
    std::optional<SourceFileEntry> entry = MakeSourceFileEntry(
        url, m_passwordState,
        [this](const QString& fileName, const QString& fieldText) { return AskForPassword(fileName, fieldText); },
        SourceClassifier(), &refusal);
    if (!entry) {
        // Files the user named are reported whatever the reason; inside a folder only those of a kind that
        // should have been listed.
        const bool named = m_addTopLevelURLs.contains(url);
        if (refusal.kind == SourceFileRefusal::Problem ||
            (refusal.kind == SourceFileRefusal::Unsupported && named))
            m_addRefusedLines << FailureLine(url.isLocalFile() ? url.toLocalFile() : url.toString(), refusal.reason);
        RunOnMainThread(clearSortIndicator);
        return;
    }
    RunOnMainThread([&] {
        clearSortIndicator();
        insertEntryOnMainThread(std::move(*entry), index);
    });
}

void AppDelegate::insertEntryOnMainThread(SourceFileEntry entry, qint64* index) {
    // Icons are made here: pixmaps belong to the main thread.
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(entry.filePath.toLocalFile()));
    if (!icon.isNull()) entry.icon = QIcon(icon.pixmap(42, 42));
    const qint64 row = m_listModel->insertEntry(*index, entry);
    if (m_firstInsertedRow < 0) m_firstInsertedRow = row;
    *index = row + 1;
}

// --- the password sheet ----------------------------------------------------------------------------------

PasswordSheetAnswer AppDelegate::AskForPassword(const QString& fileName, const QString& fieldText) {
    PasswordSheetAnswer cancelled{PasswordSheetAnswer::Cancel, fieldText, false};
    if (m_quitting.load()) return cancelled;
    auto promise = std::make_shared<std::promise<PasswordSheetAnswer>>();
    std::future<PasswordSheetAnswer> answer = promise->get_future();
    {
        std::lock_guard<std::mutex> lock(m_passwordLock);
        m_passwordPromise = promise;
    }
    // The sheet is opened on the main thread without waiting there; this worker waits for the answer and
    // never runs an event loop of its own.
    const bool wrongPassword = m_passwordState.m_wrongPasswordGiven;  // this worker's own batch state
    QMetaObject::invokeMethod(
        this,
        [this, fileName, fieldText, wrongPassword] {
            if (m_quitting.load()) {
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

void AppDelegate::beginPasswordSheet() {
    responseCode = INT_MAX;
    m_pendingAnswerSet = false;
    m_passwordUi->passwordDialogTextFieldOutlet->setFocus();
    m_passwordDialog->open();
}

void AppDelegate::EndPasswordSheet() {
    RunOnMainThread([this] {
        if (m_passwordDialog->isVisible()) m_passwordDialog->done(QDialog::Accepted);
    });
}

void AppDelegate::PasswordButtonAction(QObject* sender) {
    PasswordSheetAnswer::Button button = PasswordSheetAnswer::OK;
    if (sender == m_passwordUi->passwordSkipButtonOutlet) button = PasswordSheetAnswer::Skip;
    else if (sender == m_passwordUi->passwordCancelButtonOutlet) button = PasswordSheetAnswer::Cancel;
    m_pendingAnswer = {button, m_passwordUi->passwordDialogTextFieldOutlet->text(),
                       m_passwordUi->passwordApplyAllCheckButtonOutlet->isChecked()};
    m_pendingAnswerSet = true;
    EndPasswordSheet();
}

void AppDelegate::passwordSheetDidEnd() {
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
