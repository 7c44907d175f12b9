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

// Sets Qt::AA_ShareOpenGLContexts, which the web engine asks for; does nothing once the application exists.
void PrepareWebEngineBeforeApplication();
