#pragma once
// Showing a file in the user's file manager, selected in its folder.
//
// The file manager is asked over the session D-Bus (org.freedesktop.FileManager1.ShowItems, which the
// common Linux file managers serve); the call is asynchronous, so a file manager that is slow to start
// never blocks the window. When there is no session bus or the call fails (no such service, an error
// reply, no reply in time), the file's folder is opened with the desktop's default handler instead.
//
// Main thread (the reply and the fallback arrive through its event loop).

#include <QString>
#include <QUrl>

// Reveals the file (a file URL). Nothing happens for a URL that is not a local file.
void RevealFileInFileManager(const QUrl& file);

// The D-Bus name asked first; "org.freedesktop.FileManager1" unless changed (tests name a service nobody
// owns to reach the fallback).
QString FileManagerServiceName();
void SetFileManagerServiceName(const QString& name);
