#pragma once
// Desktop notifications over the session D-Bus (org.freedesktop.Notifications).
//
// SendDesktopNotification never blocks: the message is sent from the main thread (handed to it without
// waiting when called from another thread, so it goes out once the main event loop runs) and its reply is
// ignored. Without a session bus, without a notification server on it, or without a QCoreApplication,
// nothing happens. Safe from any thread. soundName is the freedesktop "sound-name" hint; empty sends none.

#include <QString>

void SendDesktopNotification(const QString& title, const QString& body, const QString& soundName);
