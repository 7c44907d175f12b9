// Alerts: answers by button on the main thread and from workers, literal texts, icons, the hook, and the
// release of waiting workers at shutdown. Real alert windows are answered from main-thread timers.
#include "AlertControl.h"
#include "AlertDialog.h"
#include "CustomAlert.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Generous bound for waits on the main thread, so a fault fails the test instead of hanging it.
constexpr int kGuardMs = 20000;

// Polls from the main thread's event loop until an unanswered alert matching `title` (any when empty) is
// shown, and at least `minimumOpen` alerts are, then runs `act` on it once. Returns the polling timer (it
// deletes itself once it has acted).
QTimer* WhenAlertShown(std::function<void(AlertDialog*)> act, const QString& title = QString(),
                       int minimumOpen = 1) {
    // Parented to the application, so the timer outlives the caller; one that never finds its
    // alert goes on polling until it is deleted, as the suppression test does through a QPointer.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), title, minimumOpen] {
        const QList<AlertDialog*> open = AlertDialog::openDialogs();
        // Waiting for minimumOpen lets a test act only once several alerts are up, as the
        // two-worker test needs both alerts shown before it answers the first.
        if (open.size() < minimumOpen) return;
        for (AlertDialog* dialog : open) {
            const auto* label = dialog->findChild<QLabel*>(AlertDialog::kTitleLabelName);
            // Matches the title label's text, not the window title, which the literal-text test
            // shows is the application name.
            if (!title.isEmpty() && label->text() != title) continue;
            // Stopped and scheduled for deletion before acting, so an act that spins the event
            // loop or closes the dialog cannot fire the watcher a second time.
            timer->stop();
            timer->deleteLater();
            act(dialog);
            return;
        }
    });
    timer->start();
    return timer;
}

// A worker thread that asks something; the main thread serves events until it has returned.
class Worker {
public:
    // The thread starts in the initializer list; thread_ is declared after done_ and result_, so
    // both exist before the thread writes them.
    explicit Worker(std::function<qint64()> ask) : thread_([this, ask = std::move(ask)] {
        result_ = ask();
        done_ = true;
    }) {}
    // Joining a thread still blocked on an alert would hang, so an unfinished worker is first
    // released by cancelling every open alert while the main thread serves events until it
    // returns.
    ~Worker() {
        if (!done_) {  // a failed test: release the worker so the process can end
            CancelAllOpenAlerts();
            while (!done_) QCoreApplication::processEvents();
        }
        thread_.join();
    }
    bool done() const { return done_.load(); }
    // Serves the main thread's events while waiting, which an alert asked from a worker needs in
    // order to be shown and answered, and gives up after kGuardMs.
    bool waitDone() { return QTest::qWaitFor([this] { return done(); }, kGuardMs); }
    qint64 result() const { return result_; }

private:
    std::atomic<bool> done_{false};
    qint64 result_ = 0;
    std::thread thread_;
};

// Reads the buttons in default, alternate, other order; a missing or hidden button reads "-", so
// the list compares directly with ButtonCase::shown.
QStringList ShownButtonTitles(AlertDialog* dialog) {
    QStringList titles;
    for (const char* name : {AlertDialog::kDefaultButtonName, AlertDialog::kAlternateButtonName,
                             AlertDialog::kOtherButtonName}) {
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        titles << (button != nullptr && button->isVisible()
                       ? button->property(AlertDialog::kButtonTitleProperty).toString()
                       : QStringLiteral("-"));
    }
    return titles;
}

// Every test gets a shown, exposed host window to put its alerts on; TearDown lifts any
// suppression a test left set and checks that no alert is still open.
class AlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.setWindowTitle(QStringLiteral("host"));
        host_.resize(400, 300);
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }
    void TearDown() override {
        SetAlertsSuppressed(false);
        EXPECT_EQ(OpenAlertCount(), 0);
    }

    QWidget host_;
};

// In the rows below, expected is 1 for the default button, 0 for the alternate and -1 for the
// other; Escape gives 1 whether or not an alternate is shown.
struct ButtonCase {
    const char* name;
    QString defaultButton, alternateButton, otherButton;
    QString click;  // empty: press Escape
    QStringList shown;  // default, alternate, other; "-" for an absent button
    qint64 expected;
};

// A null string, unlike an empty one: a button given kNil is absent, except that a null default
// button still shows OK, as the last row shows.
const QString kNil;

std::vector<ButtonCase> ButtonCases() {
    const QString ok = QStringLiteral("OK"), discard = QStringLiteral("Discard Value");
    const QString save = QStringLiteral("Save"), cancel = QStringLiteral("Cancel"),
                  dontSave = QStringLiteral("Don't Save");
    return {
        {"ok of ok/discard", ok, discard, kNil, ok, {ok, discard, "-"}, 1},
        {"discard of ok/discard", ok, discard, kNil, discard, {ok, discard, "-"}, 0},
        {"escape with an alternate", ok, discard, kNil, QString(), {ok, discard, "-"}, 1},
        {"default only", ok, kNil, kNil, ok, {ok, "-", "-"}, 1},
        {"escape with default only", ok, kNil, kNil, QString(), {ok, "-", "-"}, 1},
        {"other of three", save, cancel, dontSave, dontSave, {save, cancel, dontSave}, -1},
        {"alternate of three", save, cancel, dontSave, cancel, {save, cancel, dontSave}, 0},
        {"other without alternate", save, kNil, dontSave, dontSave, {save, "-", dontSave}, -1},
        {"no default title shows OK", kNil, cancel, kNil, ok, {ok, cancel, "-"}, 1},
    };
}

void Answer(AlertDialog* dialog, const ButtonCase& c) {
    EXPECT_EQ(ShownButtonTitles(dialog), c.shown);
    if (c.click.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        EXPECT_TRUE(dialog->clickButton(c.click));
    }
}

// A fresh watcher is set before each alert runs on the main thread; RunAlertSheet returns only
// after the watcher has answered from the event loop the alert serves.
TEST_F(AlertsTest, AnswerIsTheButtonClickedOnTheMainThread) {
    for (const ButtonCase& c : ButtonCases()) {
        SCOPED_TRACE(c.name);
        WhenAlertShown([&c](AlertDialog* dialog) { Answer(dialog, c); });
        EXPECT_EQ(RunAlertSheet("Title", "Message", c.defaultButton, c.alternateButton, c.otherButton, &host_),
                  c.expected);
    }
}

TEST_F(AlertsTest, AnAlertCanMakeEscapeTheHarmlessAnswer) {
    // A question whose default button replaces something: Escape answers the alternate ("No").
    WhenAlertShown([](AlertDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    CustomAlert alert(QStringLiteral("Replace the preset?"), QString(), QStringLiteral("Replace"),
                      QStringLiteral("No"), QString());
    // Without this, Escape answers 1 as the button cases show; 0 is the alternate's code, so
    // Escape here picks "No".
    alert.setEscapeAnswer(0);
    alert.setWindow(&host_);
    alert.showModalSheet();
    EXPECT_EQ(alert.responseCode(), 0);
}

// The ticker counts main-thread timer ticks, so EXPECT_GT shows the event loop kept running while
// the worker waited on its alert.
TEST_F(AlertsTest, WorkerGetsTheSameAnswersWhileTheMainThreadKeepsRunning) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    for (const ButtonCase& c : ButtonCases()) {
        SCOPED_TRACE(c.name);
        const int ticksBefore = ticks;
        WhenAlertShown([&c](AlertDialog* dialog) { Answer(dialog, c); });
        Worker worker([&] {
            return RunAlertSheet("Title", "Message", c.defaultButton, c.alternateButton, c.otherButton, &host_);
        });
        ASSERT_TRUE(worker.waitDone());
        EXPECT_EQ(worker.result(), c.expected);
        EXPECT_GT(ticks, ticksBefore);
    }
}

TEST_F(AlertsTest, TextsAndButtonTitlesAreShownLiterally) {
    const QString text = QStringLiteral("%@ %d <b>x</b>");
    const QString button = QStringLiteral("Save & Close");
    WhenAlertShown([&](AlertDialog* dialog) {
        for (const char* name : {AlertDialog::kTitleLabelName, AlertDialog::kMessageLabelName}) {
            SCOPED_TRACE(name);
            const auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->text(), text);
        }
        EXPECT_EQ(dialog->windowTitle(), QCoreApplication::applicationName());
        auto* defaultButton = dialog->findChild<QPushButton*>(AlertDialog::kDefaultButtonName);
        // The ampersand is doubled in the button's text so it is shown literally instead of
        // marking a mnemonic, while clickButton() below still takes the title as given.
        EXPECT_EQ(defaultButton->text(), QStringLiteral("Save && Close"));  // no mnemonic
        EXPECT_TRUE(defaultButton->isDefault());
        dialog->clickButton(button);
    });
    // Clicking the default "Save & Close" gives 1.
    EXPECT_EQ(RunAlertSheet(text, text, button, QStringLiteral("Cancel"), kNil, &host_), 1);
}

// A given null title or message is kept as an empty string while a null button stays null; a
// default-made alert keeps every string null, has no window, and both start with responseCode -1.
TEST_F(AlertsTest, NullTitleAndMessageShowEmptyTexts) {
    CustomAlert alert(kNil, kNil, QStringLiteral("OK"), kNil, kNil);
    EXPECT_FALSE(alert.title().isNull());
    EXPECT_TRUE(alert.title().isEmpty());
    EXPECT_FALSE(alert.message().isNull());
    EXPECT_TRUE(alert.alterButton().isNull());
    EXPECT_EQ(alert.responseCode(), -1);
    EXPECT_EQ(alert.alertStyle(), 0u);

    CustomAlert blank;
    EXPECT_TRUE(blank.title().isNull());
    EXPECT_TRUE(blank.defaultButton().isNull());
    EXPECT_EQ(blank.window(), nullptr);
    EXPECT_EQ(blank.responseCode(), -1);
}

TEST_F(AlertsTest, TwoWorkersReturnInTheOrderTheyAreAnswered) {
    // Were the alerts nested event loops, the main thread would be stuck under the second one and the first
    // worker never released; the guard turns that into a failure instead of a hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the workers were not released by their answers";
        CancelAllOpenAlerts();
    });
    guard.start(kGuardMs);
    // Both alerts are up before the first is answered.
    WhenAlertShown([](AlertDialog* dialog) { dialog->clickButton("Cancel"); }, "first", 2);

    // The watcher set above waits for both alerts to be open, then clicks Cancel on the one titled
    // "first", which gives that worker 0.
    Worker first([&] { return RunAlertSheet("first", "", "OK", "Cancel", kNil, &host_); });
    Worker second([&] { return RunAlertSheet("second", "", "OK", "Cancel", kNil, &host_); });
    // The first worker must come back while the second alert is still open.
    ASSERT_TRUE(first.waitDone());
    EXPECT_EQ(first.result(), 0);
    EXPECT_FALSE(second.done());
    ASSERT_EQ(AlertDialog::openDialogs().size(), 1);

    // A new watcher is needed because the first deleted itself once it had acted.
    WhenAlertShown([](AlertDialog* dialog) { dialog->clickButton("OK"); }, "second");
    ASSERT_TRUE(second.waitDone());
    EXPECT_EQ(second.result(), 1);
}

TEST_F(AlertsTest, StyleChoosesTheIconAndAnUnknownStyleStillShowsAnAlert) {
    const struct {
        quint64 style;
        AlertIcon icon;
    } cases[] = {{0, AlertIcon::Warning}, {1, AlertIcon::Information}, {2, AlertIcon::Critical},
                 {7, AlertIcon::Warning}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CustomAlert alert("Title", "Message", "OK", "Cancel", kNil);
        alert.setWindow(&host_);
        alert.setAlertStyle(c.style);
        WhenAlertShown([&](AlertDialog* dialog) {
            EXPECT_EQ(dialog->icon(), c.icon);
            const auto* iconLabel = dialog->findChild<QLabel*>(AlertDialog::kIconLabelName);
            EXPECT_FALSE(iconLabel->pixmap().isNull());
            // While the alert is shown its response is pending; it becomes 0 once Cancel is
            // clicked.
            EXPECT_EQ(alert.responseCode(), kAlertResponsePending);
            dialog->clickButton("Cancel");
        });
        alert.showModalSheet();
        EXPECT_EQ(alert.responseCode(), 0);
    }
}

TEST_F(AlertsTest, AlertIsModalOnTheGivenOrActiveWindow) {
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QWidget* child = new QWidget(&host_);  // a widget inside the window names its window

    WhenAlertShown([&](AlertDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), &host_);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->clickButton("OK");
    });
    // Given a widget inside host_, the alert goes window-modal on host_ itself.
    EXPECT_EQ(RunAlertSheet("given", "", "OK", kNil, kNil, child), 1);

    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    WhenAlertShown([&](AlertDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), &other);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->clickButton("OK");
    });
    // With no window given, the active window, other, gets the alert.
    EXPECT_EQ(RunAlertSheet("active", "", "OK", kNil, kNil), 1);

    CustomAlert panel("panel", "", "OK", kNil, kNil);
    panel.setWindow(&host_);
    WhenAlertShown([&](AlertDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        dialog->clickButton("OK");
    });
    // showModalAlert() makes a parentless, application-modal alert even though a window was set.
    panel.showModalAlert();
    EXPECT_EQ(panel.responseCode(), 1);
}

// The hook answers in place of any dialog: both calls return the hook's -1, each request carries
// the texts, style and window as given, and no dialog opens.
TEST_F(AlertsTest, HookAnswersInPlaceOfTheUserOnAnyThread) {
    std::vector<AlertRequest> requests;
    std::vector<std::thread::id> threads;
    ScopedAlertHook hook([&](const AlertRequest& request) -> qint64 {
        requests.push_back(request);
        threads.push_back(std::this_thread::get_id());
        return -1;
    });
    EXPECT_EQ(RunAlertSheet("T", "M", "OK", "Cancel", "Other", &host_), -1);
    // A worker gets its answer without the main thread serving events.
    qint64 fromWorker = 0;
    // Joined without serving events, which would never return if the answer needed the main
    // thread.
    std::thread worker([&] { fromWorker = RunAlertSheet("W", kNil, "OK", kNil, kNil); });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(fromWorker, -1);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "T");
    EXPECT_EQ(requests[0].message, "M");
    EXPECT_EQ(requests[0].defaultButton, "OK");
    EXPECT_EQ(requests[0].alternateButton, "Cancel");
    EXPECT_EQ(requests[0].otherButton, "Other");
    EXPECT_EQ(requests[0].style, 0u);
    EXPECT_EQ(requests[0].window, &host_);
    EXPECT_TRUE(requests[1].message.isEmpty());
    EXPECT_TRUE(requests[1].alternateButton.isNull());
    EXPECT_EQ(threads[1], workerId);
    EXPECT_TRUE(AlertDialog::openDialogs().isEmpty());
}

// Cancelling gives each alert its dismissal answer: 0 where an alternate button exists, 1 where
// there are only default and other buttons.
TEST_F(AlertsTest, CancellingReleasesWaitingWorkersWithTheirDismissalAnswer) {
    Worker withAlternate([&] { return RunAlertSheet("a", "", "OK", "Discard Value", kNil, &host_); });
    Worker defaultOnly([&] { return RunAlertSheet("b", "", "OK", kNil, "Other", &host_); });
    ASSERT_TRUE(QTest::qWaitFor([] { return AlertDialog::openDialogs().size() == 2; }, kGuardMs));
    EXPECT_EQ(OpenAlertCount(), 2);

    CancelAllOpenAlerts();
    ASSERT_TRUE(withAlternate.waitDone());
    ASSERT_TRUE(defaultOnly.waitDone());
    EXPECT_EQ(withAlternate.result(), 0);
    EXPECT_EQ(defaultOnly.result(), 1);
    EXPECT_TRUE(AlertDialog::openDialogs().isEmpty());
}

TEST_F(AlertsTest, CancellingEndsAnAlertOnTheMainThread) {
    WhenAlertShown([](AlertDialog*) { CancelAllOpenAlerts(); });
    EXPECT_EQ(RunAlertSheet("main", "", "OK", "Cancel", kNil, &host_), 0);
}

// Waits without serving the main thread's events; false when the worker is still blocked at the deadline.
bool WaitWithoutEvents(const Worker& worker) {
    // Only yields and never serves events, so the worker can be released only by the cancel or
    // suppression itself, not by a window the main thread opens.
    QDeadlineTimer deadline(kGuardMs);
    while (!worker.done() && !deadline.hasExpired()) std::this_thread::yield();
    return worker.done();
}

TEST_F(AlertsTest, ReleaseReachesAnAlertBeforeItsWindowOpens) {
    // The main thread serves no events at first, so each worker's alert is asked but its window not yet made.
    {
        Worker worker([&] { return RunAlertSheet("queued", "", "OK", "Cancel", kNil, &host_); });
        while (OpenAlertCount() == 0) std::this_thread::yield();
        CancelAllOpenAlerts();
        EXPECT_TRUE(WaitWithoutEvents(worker));
        ASSERT_TRUE(worker.waitDone());
        EXPECT_EQ(worker.result(), 0);
    }
    QCoreApplication::processEvents();  // runs the queued request: it must open nothing
    EXPECT_TRUE(AlertDialog::openDialogs().isEmpty());

    // Suppressed after asking but before the window opens: the window never opens.
    Worker worker([&] { return RunAlertSheet("queued", "", "OK", kNil, kNil, &host_); });
    while (OpenAlertCount() == 0) std::this_thread::yield();
    // Suppression also releases a worker already waiting, with 1 since only a default button is
    // given.
    SetAlertsSuppressed(true);
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.result(), 1);
    EXPECT_TRUE(AlertDialog::openDialogs().isEmpty());
}

TEST_F(AlertsTest, SuppressedAlertsAnswerAtOnceWithoutAWindow) {
    bool shown = false;
    // Records any window that opens; it never acts, so it never deletes itself, and it is deleted
    // at the end through the QPointer.
    QPointer<QTimer> watcher = WhenAlertShown([&shown](AlertDialog* dialog) {
        shown = true;
        dialog->finishWith(-1);
    });
    SetAlertsSuppressed(true);
    EXPECT_TRUE(AlertsSuppressed());
    // A suppressed alert answers at once as if dismissed: 0 with an alternate and 1 with only a
    // default, on the main thread and on a worker alike.
    EXPECT_EQ(RunAlertSheet("s", "", "OK", "Cancel", kNil, &host_), 0);
    qint64 fromWorker = 99;
    std::thread worker([&] { fromWorker = RunAlertSheet("w", "", "OK", kNil, kNil, &host_); });
    worker.join();
    EXPECT_EQ(fromWorker, 1);
    SetAlertsSuppressed(false);
    EXPECT_FALSE(shown);
    delete watcher.data();
}

TEST_F(AlertsTest, ClosingTheWindowUnderAnAlertReleasesTheWorker) {
    auto* window = new QWidget;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Worker worker([window] { return RunAlertSheet("w", "", "OK", "Cancel", kNil, window); });
    // Deleting the window the alert sits on releases the worker with 0, the dismissal answer for
    // an alert with a Cancel alternate.
    WhenAlertShown([window](AlertDialog*) { delete window; });
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.result(), 0);
}

TEST_F(AlertsTest, AccessoryViewIsShownAndGivenBack) {
    QWidget holder;
    QPointer<QLineEdit> field = new QLineEdit(&holder);
    field->setObjectName("accessoryField");
    WhenAlertShown([&](AlertDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("accessoryField"), field.data());
        EXPECT_TRUE(field->isVisible());
        dialog->clickButton("Cancel");
    });
    // The field is moved into the dialog and shown while the alert is up, then handed back to
    // holder rather than deleted with the dialog.
    EXPECT_EQ(RunAlertSheetWithAccessoryView("Title", "Message", "OK", "Cancel", kNil, &host_, field), 0);
    ASSERT_FALSE(field.isNull());
    EXPECT_EQ(field->parentWidget(), &holder);

    // Without a message (never set) the accessory variant shows nothing.
    CustomAlert silent;
    silent.setView(field);
    silent.showModalSheetUsingAlert();
    // No alert runs, so the response stays at the -1 that a fresh alert starts with.
    EXPECT_EQ(silent.responseCode(), -1);
}

}  // namespace
