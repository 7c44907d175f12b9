// Main-thread calls, the fixed system level, and desktop notifications over D-Bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <stdexcept>

#include "Failure.h"
#include "MainThread.h"
#include "SystemInfo.h"
#include "TestSupport.h"
#include "UserNotification.h"

// On the main thread RunOnMainThread runs the work in place, so the flag is set before the call
// returns.
TEST(MainThread, RunsQueuedWorkOnTheMainThreadAndCarriesExceptionsBack) {
    EXPECT_TRUE(IsMainThread());
    bool ranDirectly = false;
    RunOnMainThread([&] { ranDirectly = IsMainThread(); });
    EXPECT_TRUE(ranDirectly);

    bool ranOnMain = false;
    bool workerWasMain = true;
    bool caught = false;
    // The expectations below read these flags after this call returns, so they depend on the
    // worker having run to completion.
    testsupport::RunOffMainThread([&] {
        workerWasMain = IsMainThread();
        // Compares against the application object's thread directly, so this check does not rest
        // on IsMainThread, the function under test.
        RunOnMainThread([&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        try {
            // The exception thrown on the main thread must reach the worker with its type intact,
            // so the typed catch matches it.
            RunOnMainThread([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_FALSE(workerWasMain);
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(caught);
}

// A failure reason recorded by work on the main thread comes back to the thread that asked for the work;
// the main thread keeps none of it.
TEST(MainThread, CarriesFailureReasonsBack) {
    // The main thread's reason is recorded first, so the last check can show that the work left it
    // unchanged.
    const QString mainBefore = CurrentFailureReason();
    QString onWorker, onWorkerAfterSuccess;
    testsupport::RunOffMainThread([&] {
        {
            // This scope closes with the inner block before the second one opens, so the second
            // one starts without a reason.
            FailureScope scope;
            RunOnMainThread([] { Fail(QStringLiteral("the page cannot be printed")); });
            onWorker = scope.reason();
        }
        // A successful call must not carry over the earlier failure: hasReason stays false, and
        // the captured string stays empty.
        FailureScope scope;
        RunOnMainThread([] {});
        onWorkerAfterSuccess = scope.hasReason() ? scope.reason() : QString();
    });
    EXPECT_EQ(onWorker.toStdString(), "the page cannot be printed");
    EXPECT_TRUE(onWorkerAfterSuccess.isEmpty());
    EXPECT_EQ(CurrentFailureReason(), mainBefore);
}

// The reported level is fixed at 10.15.0, whatever the host runs.
TEST(SystemInfo, ReportsTheFixedLevel) {
    const SystemVersion version = RunningSystemVersion();
    EXPECT_EQ(version.major, 10);
    EXPECT_EQ(version.minor, 15);
    EXPECT_EQ(version.patch, 0);
}

namespace {

// Stands in for the desktop's notification server and records what it was sent.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify call, with its eight arguments in call order. Indexes 1, 2, 3, 4, 6 and
    // 7 below are therefore replacesId, icon, summary, body, hints and timeout.
    QList<QVariantList> calls;
    QList<bool> onMainThread;
public slots:
    // Returns the running count as the notification id, so ids start at 1 and are never 0.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls << QVariantList{appName, replacesId, icon, summary, body, actions, hints, timeout};
        return uint(calls.size());
    }
};

// A dbus-daemon of our own, made the session bus of this process before anything used the session bus.
class PrivateSessionBus {
public:
    // The daemon prints its address as the first line of stdout. If it does not start or print
    // within five seconds, m_address stays empty and the test skips.
    PrivateSessionBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) return;
        m_address = m_daemon.readLine().trimmed();
    }
    // Stops the daemon even when the test skipped or failed.
    ~PrivateSessionBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QByteArray address() const { return m_address; }

private:
    QProcess m_daemon;
    QByteArray m_address;
};

// Pumps the event loop in 20 ms slices for at most five seconds. The fake server lives on this
// thread and receives calls only while events are processed.
void SpinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(DesktopNotification, ReachesTheServerFromAnyThreadWithoutBlocking) {
    // The session bus of a process is chosen once; ctest runs every test in a process of its own.
    if (!qEnvironmentVariableIsEmpty("PAGLOOM_TEST_SESSION_BUS_USED")) GTEST_SKIP() << "session bus already chosen";
    // Marks the process so the other bus test skips instead of pointing an already chosen session
    // bus elsewhere.
    qputenv("PAGLOOM_TEST_SESSION_BUS_USED", "1");
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon not available";
    // Set before anything uses the session bus, which takes its address from this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());

    // A second, named connection to the same daemon plays the server, so it is a separate peer
    // from the session connection that the sender uses.
    QDBusConnection server = QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("server"));
    ASSERT_TRUE(server.isConnected());
    FakeNotificationServer fake;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QGuiApplication::setDesktopFileName(QStringLiteral("org.pagloom.Pagloom"));
    SendDesktopNotification(QStringLiteral("Export finished"), QStringLiteral("3 files"),
                            QStringLiteral("message-new-instant"));
    testsupport::RunOffMainThread([] {
        SendDesktopNotification(QStringLiteral("From a worker"), QString(), QString());
    });
    // Both sends are already queued; the loop runs until the two calls arrive or the time runs
    // out.
    SpinUntil([&] { return fake.calls.size() >= 2; });
    ASSERT_EQ(fake.calls.size(), 2);
    const QVariantList first = fake.calls[0];
    // A replacesId of 0 asks for a new notification, and a timeout of -1 leaves the expiry to the
    // server.
    EXPECT_EQ(first[1].toUInt(), 0u);
    EXPECT_EQ(first[3].toString(), QStringLiteral("Export finished"));
    EXPECT_EQ(first[4].toString(), QStringLiteral("3 files"));
    EXPECT_EQ(first[6].toMap().value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_EQ(first[7].toInt(), -1);
    // The application's icon and its desktop entry, by the entry's name.
    EXPECT_EQ(first[2].toString(), QStringLiteral("org.pagloom.Pagloom"));
    EXPECT_EQ(first[6].toMap().value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.pagloom.Pagloom"));
    EXPECT_EQ(fake.calls[1][3].toString(), QStringLiteral("From a worker"));
    // With an empty sound name, no sound-name hint is sent at all.
    EXPECT_FALSE(fake.calls[1][6].toMap().contains(QStringLiteral("sound-name")));

    // A server that takes the name but never answers (it lives on this blocked thread) must not hold the
    // caller: the call returns at once.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i) SendDesktopNotification(QStringLiteral("again"), QString(), QString());
    EXPECT_LT(timer.elapsed(), 1000);
    // Closes the named server connection so it does not outlive the fake object registered on it.
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

// The address names a socket inside an empty temporary folder, so connecting fails. Sends from
// both threads must return quietly, and the session bus stays unconnected.
TEST(DesktopNotification, NothingHappensWithoutASessionBus) {
    if (!qEnvironmentVariableIsEmpty("PAGLOOM_TEST_SESSION_BUS_USED")) GTEST_SKIP() << "session bus already chosen";
    qputenv("PAGLOOM_TEST_SESSION_BUS_USED", "1");
    QTemporaryDir dir;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("no-bus"))));
    SendDesktopNotification(QStringLiteral("nobody listens"), QString(), QString());
    testsupport::RunOffMainThread([] { SendDesktopNotification(QStringLiteral("still nobody"), QString(), QString()); });
    // Lets any work queued by the two sends run before the connection is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}

#include "test_system.moc"
