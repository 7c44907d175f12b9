#pragma once
// What the web engine needs before the application object exists, and the name of its archive scheme.
//
// Call PrepareWebEngineBeforeApplication() in main() before the QGuiApplication or QApplication is
// constructed: the web engine asks for OpenGL context sharing, which can only be set then. The web engine
// itself (the web module, WebLayer.h) is loaded later, on first use. Main thread, once per process.
// Needs no QtWebEngine.

#include <QString>

// The URL scheme under which the resources of an opened web archive are served from memory.
inline const QString kWebArchiveScheme = QStringLiteral("pagloom-webarchive");

// Sets Qt::AA_ShareOpenGLContexts, which the web engine asks for (not once the application exists), and
// keeps the web engine's start-up notices off stderr, so that a successful run prints nothing there: its
// configuration dump, the sandbox and OpenGL notices it prints on every start (a message handler that passes
// everything else on), and Chromium's own log below fatal errors (QTWEBENGINE_CHROMIUM_FLAGS gets
// --log-level=3 unless it names a level).
void PrepareWebEngineBeforeApplication();
