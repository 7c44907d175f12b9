#include "UserNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace {

void SendNow(const QString& title, const QString& body, const QString& soundName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!soundName.isEmpty()) hints.insert(QStringLiteral("sound-name"), soundName);
    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty()) appName = QStringLiteral("Pagloom");
    // The desktop entry names the application to the server (its icon, its settings, grouping); the
    // program's icon is installed under the same name.
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    call << appName                // app_name
         << uint(0)                // replaces_id: a new notification
         << desktopEntry           // app_icon: the icon name, empty when the program has no entry
         << title                  // summary
         << body                   // body
         << QStringList()          // actions
         << hints                  // hints
         << int(-1);               // expire_timeout: the server's default
    // Fire and forget: waiting for the reply could hold the caller for the whole D-Bus timeout when the
    // server is slow or lives on the calling thread. An absent server only produces an error reply, which
    // nobody reads.
    bus.asyncCall(call);
}

}  // namespace

void SendDesktopNotification(const QString& title, const QString& body, const QString& soundName) {
    // QtDBus needs the application object for its connection threads; a program without one has nothing
    // to show a notification to anyway.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) {
        SendNow(title, body, soundName);
        return;
    }
    // The bus is used from the main thread only; a worker hands the message over without waiting for it,
    // so a busy main thread can never hold the worker (nor the worker the main thread).
    QMetaObject::invokeMethod(
        app, [title, body, soundName] { SendNow(title, body, soundName); }, Qt::QueuedConnection);
}
