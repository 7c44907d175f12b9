#include "WebArchiveHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <utility>

#include "WebEngineSetup.h"

void RegisterWebArchiveScheme() {
    static bool attempted = false;  // a second, late attempt would only make the engine warn
    if (std::exchange(attempted, true) || IsWebArchiveSchemeRegistered()) return;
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

void WebArchiveHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const WebArchiveResource* resource = m_archive ? m_archive->resourceForURL(job->requestUrl()) : nullptr;
    if (!resource) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer, so the bytes stay readable for as long as the engine reads them.
    auto* buffer = new QBuffer(job);
    buffer->setData(resource->data);
    job->reply(resource->contentType(), buffer);
}
