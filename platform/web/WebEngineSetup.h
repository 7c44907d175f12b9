#pragma once
// What the web engine needs before the application object exists.
//
// Call PrepareWebEngineBeforeApplication() (or at least RegisterWebArchiveScheme()) in main() before the
// QGuiApplication or QApplication is constructed: the web engine reads its custom URL schemes and its OpenGL
// sharing attribute only then. Without the scheme registration web archives cannot be loaded (the load fails
// cleanly); everything else still works. Main thread, once per process; later calls do nothing.

#include <QString>

// The URL scheme under which the resources of an opened web archive are served from memory.
inline const QString kWebArchiveScheme = QStringLiteral("pagloom-webarchive");

// Registers kWebArchiveScheme with the web engine.
void RegisterWebArchiveScheme();
// True when the scheme was registered before the application object was made.
bool IsWebArchiveSchemeRegistered();

// RegisterWebArchiveScheme() and Qt::AA_ShareOpenGLContexts, which the web engine asks for.
void PrepareWebEngineBeforeApplication();
