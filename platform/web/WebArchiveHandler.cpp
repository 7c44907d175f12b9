#include "WebArchiveHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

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
