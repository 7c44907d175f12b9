#pragma once
// PasswordSheetController: the sheet that asks for the password of an encrypted PDF while files are added.
//
// Owns: the sheet and its form (a window-modal child of the window), and the hand-over of its answer.
// Threads: AskForPassword is called on an add-files worker thread and blocks it until the sheet is answered;
// the sheet is opened and answered on the main thread (the object lives there). The answer goes back through
// a promise, so the worker never runs an event loop of its own.
// Lifetime: owned by the AddFilesController; every asking worker is answered (Cancel) before it goes.

#include "SourceEntryBuilder.h"

#include <QObject>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

namespace Ui {
class PasswordSheet;
}

class QDialog;
class QWidget;

class PasswordSheetController : public QObject {
public:
    // quitting: set when the window closes; a question asked then is answered Cancel at once.
    PasswordSheetController(QWidget* window, const std::atomic<bool>* quitting);
    ~PasswordSheetController() override;

    // Asks the user for the password of fileName, blocking the calling worker until the sheet is answered.
    // wrongPassword puts the wrong-password line above the question. Worker thread.
    PasswordSheetAnswer AskForPassword(const QString& fileName, const QString& fieldText, bool wrongPassword);
    // Main thread from here on.
    void beginPasswordSheet();
    void EndPasswordSheet();
    // A button of the sheet (OK, Skip or Cancel by its outlet) answers the question.
    void PasswordButtonAction(QObject* sender);
    void passwordSheetDidEnd();
    // Answers a shown sheet with Cancel (the window is closing).
    void cancelShownSheet();
    QDialog* passwordDialogOutlet() const { return m_passwordDialog; }

private:
    const std::atomic<bool>* m_quitting;
    std::unique_ptr<Ui::PasswordSheet> m_passwordUi;
    QDialog* m_passwordDialog = nullptr;
    mutable std::mutex m_passwordLock;
    std::shared_ptr<std::promise<PasswordSheetAnswer>> m_passwordPromise;  // guarded by m_passwordLock
    PasswordSheetAnswer m_pendingAnswer;                                   // main thread
    bool m_pendingAnswerSet = false;                                       // main thread
    qint64 responseCode = -1;                                              // main thread
};
