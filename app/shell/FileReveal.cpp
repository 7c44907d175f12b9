/*
 * Reveals a local file by sending the ShowItems method call asynchronously on the session bus to a
 * service name kept in a function-local static, which SetFileManagerServiceName can replace. When
 * there is no bus, or the reply is an error, the file's folder is opened through QDesktopServices
 * instead. A watcher parented to the application object carries the file into the reply handler
 * and deletes itself afterwards.
 */
#include "FileReveal.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingCallWatcher>

namespace {

// The static is set up on first use. SetFileManagerServiceName writes through this reference, so
// every later reveal asks the new name.
QString& ServiceName() {
    static QString name = QStringLiteral("org.freedesktop.FileManager1");
    return name;
}

// absolutePath drops the file name, so "/home/u/a.pdf" opens "/home/u".
void OpenContainingFolder(const QUrl& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

}  // namespace

QString FileManagerServiceName() { return ServiceName(); }

void SetFileManagerServiceName(const QString& name) { ServiceName() = name; }

void RevealFileInFileManager(const QUrl& file) {
    if (!file.isLocalFile()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenContainingFolder(file);
        return;
    }
    // A plain method call: a QDBusInterface would introspect the service synchronously first.
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), QStringLiteral("/org/freedesktop/FileManager1"),
                                                      QStringLiteral("org.freedesktop.FileManager1"),
                                                      QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs; the file's percent-encoded URL is the only entry sent.
    call << QStringList{QString::fromUtf8(file.toEncoded())} << QString();
    // The watcher is parented to the application so it outlives this call. The lambda's context is
    // the watcher itself, and deleteLater removes it once the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [file](QDBusPendingCallWatcher* done) {
        // The error case covers a name nobody owns, an error reply and a reply that never came in
        // time; the file, captured by value, is then shown through its folder.
        if (done->isError()) OpenContainingFolder(file);
        done->deleteLater();
    });
}
