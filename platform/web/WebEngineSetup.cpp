#include "WebEngineSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <cstring>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// What the web engine reports about itself when it starts, on every run: its configuration (an info dump in
// its own category), that the renderer's sandbox is off (the program turns it off when it runs as root), and
// that it found no OpenGL, which printing does not use (the offscreen platform has none). The engine's
// warnings of any other kind, and everybody else's messages, pass.
bool IsWebEngineStartupNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QString message = text.trimmed();
    const char* category = context.category ? context.category : "default";
    if (std::strcmp(category, "qt.webenginecontext") == 0) return type == QtInfoMsg || type == QtDebugMsg;
    if (std::strcmp(category, "default") != 0) return false;
    if (type == QtInfoMsg) return message == QLatin1String("Sandboxing disabled by user.");
    if (type == QtWarningMsg)
        return message == QLatin1String("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context "
                                        "creation failed.") ||
               message == QLatin1String("No suitable graphics backend found");
    return false;
}

void FilterWebEngineStartupNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsWebEngineStartupNotice(type, context, message)) return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

// The web engine's own (Chromium's) log keeps to fatal errors unless the user chose a level.
void QuietWebEngineLog() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--log-level")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

void PrepareWebEngineBeforeApplication() {
    if (QCoreApplication::instance() == nullptr) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static bool quietened = false;
    if (quietened) return;
    quietened = true;
    QuietWebEngineLog();
    g_previousHandler = qInstallMessageHandler(FilterWebEngineStartupNotices);
}
