#pragma once
// Desktop notifications over the session D-Bus (org.freedesktop.Notifications).
//
// SendDesktopNotification never blocks: the call is sent asynchronously and its reply ignored. Without a
// session bus, or without a notification server on it, nothing happens. Safe from any thread.

#include <QString>

void SendDesktopNotification(const QString& title, const QString& body, const QString& soundName);
