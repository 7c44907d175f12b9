#include "WebEngineSetup.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

void RegisterWebArchiveScheme() {
    if (IsWebArchiveSchemeRegistered() || QCoreApplication::instance() != nullptr) return;
    QWebEngineUrlScheme scheme(kWebArchiveScheme.toLatin1());
    // Host syntax makes the scheme hierarchical, so relative references inside an archived page resolve
    // against its original host and path. CORS lets archived fonts and fetches from the same page work.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool IsWebArchiveSchemeRegistered() {
    return QWebEngineUrlScheme::schemeByName(kWebArchiveScheme.toLatin1()).name() == kWebArchiveScheme.toLatin1();
}

void PrepareWebEngineBeforeApplication() {
    RegisterWebArchiveScheme();
    if (QCoreApplication::instance() == nullptr) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
